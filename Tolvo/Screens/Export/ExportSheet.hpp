#pragma once

#include <memory>

#include <QPointer>

#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/UI/Page.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tolvo {
class EnvironmentGroup;
class Project;
} // namespace tolvo

namespace tolvo::app {

class ExportViewModel;
class ExportSection;
class ShareSheet;

// The environment export page, titled "Export": format picker ("exportFormatPicker"), the Secrets
// section ("exportSecretsSection", with "includeSecretValuesSwitch") only while the environment has
// secrets, the preview ("exportPreview", "exportPreviewSpinner" while generating,
// "exportVariableCount") and the actions "exportCopyButton", "exportSaveButton" and
// "exportShareButton"; "Done" ("doneAction") leaves. A successful save leaves too.
class ExportSheet : public Page {
    Q_OBJECT

public:
    // `copiedTimer` replaces the Qt timer that ends "Copied!" (tests).
    ExportSheet(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment, const AppServices& services,
                QWidget* parent = nullptr, std::unique_ptr<SingleShotTimer> copiedTimer = nullptr);
    ~ExportSheet() override;

    ExportViewModel& viewModel() const { return *viewModel_; }
    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    void copy();
    void saveAsFile();
    void share();
    // The share dialog last opened from this page, while it is open.
    ShareSheet* shareSheet() const;

private:
    void refreshSettings();
    void refreshCounts();
    void refreshContent();
    void refreshCopied();

    ExportViewModel* viewModel_;
    QComboBox* formatPicker_;
    ExportSection* secretsSection_;
    QCheckBox* includeSecrets_;
    QLabel* variableCount_;
    QStackedWidget* previewStack_;
    QPlainTextEdit* preview_;
    QPushButton* copyButton_;
    QPushButton* saveButton_;
    QPushButton* shareButton_;
    QPointer<ShareSheet> shareSheet_;
};

} // namespace tolvo::app
