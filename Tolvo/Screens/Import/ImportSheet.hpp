#pragma once

#include <memory>

#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/UI/Page.hpp"

class QAction;
class QCheckBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace tolvo {
class EnvironmentGroup;
class Project;
} // namespace tolvo

namespace tolvo::app {

class Clipboard;
class ConflictResolutionView;
class EmptyStateView;
class ImportPreviewModel;
class ImportViewModel;
class StoreWaitBanner;

// "Import": variables from .env, JSON or YAML text into one environment. The text is typed, pasted,
// dropped (a file or text; of several files only the first) or opened from a file; the recognised
// format, the entries with their secret markers and the keys that already exist are shown as the
// text changes. The import button leads through the conflict screen when keys clash, then shows the
// result: it closes by itself after 1.5 seconds, unless entries failed; then it lists them and stays
// until "Done".
//
// Widgets by name: the editor "importEditor" with its placeholder "importPlaceholder", the header
// "editorHeader" and badge "formatBadge", the buttons "pasteButton", "importFileButton", "clearButton",
// the file message "fileMessage", the sections "optionsSection" (toggle "markAllToggle", lines
// "secretCountLabel" and "existingKeysLabel") and "previewSection" (list "previewList"), the empty
// state "noVariablesView", the conflict screen "conflictResolutionView", the result's "resultSummary",
// "resultIcon", "failedKeysList"; actions "cancelAction", "importAction", "conflictCancelAction",
// "conflictImportAction", "doneAction".
class ImportSheet : public Page {
    Q_OBJECT

public:
    // `resultTimer` closes the result (a real timer when none is given); `clipboard` is what "Paste
    // from Clipboard" reads (the system clipboard when none is given).
    ImportSheet(const AppServices& services, std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                std::unique_ptr<SingleShotTimer> resultTimer = nullptr, Clipboard* clipboard = nullptr,
                QWidget* parent = nullptr);
    ~ImportSheet() override;

    ImportViewModel* viewModel() const { return viewModel_; }
    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    // "Import File...": the open dialog (hidden files shown), then the file into the editor.
    void chooseFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm(QWidget* form);
    void buildResult(QWidget* result);
    void sync();
    void syncToolbar();
    void syncResult();
    void setDropTargeted(bool targeted);

    std::unique_ptr<Clipboard> ownClipboard_;
    ImportViewModel* viewModel_;
    ImportPreviewModel* previewModel_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ConflictResolutionView* conflictView_ = nullptr;

    QAction* cancel_ = nullptr;
    QAction* import_ = nullptr;
    QAction* conflictCancel_ = nullptr;
    QAction* conflictImport_ = nullptr;
    QAction* done_ = nullptr;

    QLabel* headerIcon_ = nullptr;
    QLabel* header_ = nullptr;
    QWidget* badge_ = nullptr;
    QLabel* badgeIcon_ = nullptr;
    QLabel* badgeText_ = nullptr;
    QWidget* busy_ = nullptr;
    StoreWaitBanner* storeWait_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* fileMessage_ = nullptr;
    QWidget* options_ = nullptr;
    QCheckBox* markAll_ = nullptr;
    QLabel* secretCount_ = nullptr;
    QLabel* existingKeys_ = nullptr;
    QWidget* preview_ = nullptr;
    QLabel* previewHeader_ = nullptr;
    QListView* previewList_ = nullptr;
    EmptyStateView* noVariables_ = nullptr;

    QLabel* resultIcon_ = nullptr;
    QLabel* resultSummary_ = nullptr;
    QLabel* failedHeader_ = nullptr;
    QListView* failedList_ = nullptr;

    bool settingText_ = false;
    int shownContent_ = -1;
    bool dropTargeted_ = false;
};

} // namespace tolvo::app
