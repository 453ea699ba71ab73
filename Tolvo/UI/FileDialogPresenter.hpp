#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvo::app {

class LockGate;

enum class FileDialogKind { OpenFile, SaveFile, ChooseFolder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenFile;
    QString title;
    QString directory;       // where the dialog starts; empty means the home folder
    QString suggestedName;   // the file name a save dialog proposes
    QStringList nameFilters; // e.g. "Environment files (*.env .env*)"; allFilesFilter is added last when missing
    QString defaultSuffix;   // added by a save dialog to a name typed without one
    QString message;         // what the dialog asks for and why, shown above the files; none when empty
    QString acceptLabel;     // the accepting button's text; Qt's own ("Open", "Save", "Choose") when empty
};

// Open, save and folder dialogs over QFileDialog: window-modal, never blocking the caller, and
// showing hidden files such as ".env" (Qt's own dialog, since native ones ignore that choice, and
// have no place for the request's message).
//
// While the lock gate reports the application locked, no dialog opens: choose() answers at once as a
// cancel, so nothing is read or saved behind the lock.
//
// Test seam: paths queued with scriptNextPath() (or a cancel with scriptNextCancel()) are used
// instead of showing anything; each request answered that way is recorded.
class FileDialogPresenter : public QObject {
    Q_OBJECT

public:
    // "All files (*)": the first filter is the one the dialog opens with.
    static const QString allFilesFilter;

    // The chosen absolute path, or none when the user cancelled.
    using PathHandler = std::function<void(const std::optional<QString>& path)>;

    explicit FileDialogPresenter(QObject* parent = nullptr);

    // The application's lock; none means dialogs are never refused.
    void setLockGate(const LockGate* gate) { lockGate_ = gate; }

    // Shows the dialog and returns at once; `onChosen` runs once the user has chosen, unless `parent`
    // is gone by then. A scripted answer runs it before choose() returns.
    void choose(QWidget* parent, const FileDialogRequest& request, PathHandler onChosen);

    // The dialog choose() would show, built but not shown.
    static QFileDialog* buildFileDialog(QWidget* parent, const FileDialogRequest& request);

    // Test seam.
    void scriptNextPath(const QString& path);
    void scriptNextCancel();
    int scriptedAnswersLeft() const { return static_cast<int>(script_.size()); }
    const std::vector<FileDialogRequest>& recordedRequests() const { return recorded_; }

private:
    std::deque<std::optional<QString>> script_;
    std::vector<FileDialogRequest> recorded_;
    const LockGate* lockGate_ = nullptr;
};

} // namespace tolvo::app
