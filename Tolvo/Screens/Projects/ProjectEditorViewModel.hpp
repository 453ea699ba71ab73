#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvo {
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class StoreWriteLock;

// The project editor without widgets: a new project (no project given) or a rename and new icon of
// an existing one. What the user types lives here until "Create"/"Save"; only then are records
// written, and saved at once: a new project together with its three default environments in one
// transaction. A failed save is rolled back and reported; the editor stays open. The save takes the
// store's write lock without the window waiting for it (StoreWriteLock).
class ProjectEditorViewModel : public QObject {
    Q_OBJECT

public:
    // The colour every saved project gets.
    static constexpr const char* projectColor = "#8E8E93";
    // The 21 icons offered, in their order.
    static const QStringList& icons();
    // The name as it is stored: blanks (spaces and tabs, not line breaks) trimmed at both ends, then
    // lower-cased.
    static QString storedName(const QString& typed);

    // `project` null: a new project. The context and the background work (which waits for the
    // store's lock when another program holds it) must outlive the view model.
    ProjectEditorViewModel(ModelContext& context, BackgroundWork* background, std::shared_ptr<Project> project,
                           QObject* parent = nullptr);

    bool isNewProject() const { return !project_; }
    const std::shared_ptr<Project>& project() const { return project_; }
    QString title() const;
    // "Create" for a new project, "Save" otherwise.
    QString confirmTitle() const;

    QString name() const { return name_; }
    void setName(const QString& name);
    QString selectedIcon() const { return selectedIcon_; }
    void setSelectedIcon(const QString& icon);
    // The preview's name: the name as typed, or "Project Name" while it is empty.
    QString previewName() const;
    // A name that is not blank can be saved.
    bool canSave() const;

    // Fills the name and the icon from the project (nothing for a new project).
    void load();

    enum class SaveOutcome { saved, refused, failed };
    struct SaveResult {
        SaveOutcome outcome = SaveOutcome::refused;
        QString error; // for `failed`
    };
    // Writes and saves, then hands the result to `done`: at once, or once another program let go of
    // the store's lock (isWaitingForStore() meanwhile; a second save then does nothing). `refused`
    // for a blank name or while the application is locked (nothing written); `failed` for a new or
    // changed name holding a control or format character (nothing written, the error names the
    // character), or when the save failed (everything rolled back).
    void save(std::function<void(SaveResult)> done);
    const StoreWriteLock& storeLock() const { return *storeLock_; }
    // The project the last successful save wrote (the new one for a new project).
    const std::shared_ptr<Project>& savedProject() const { return savedProject_; }

    // The project edited is gone (deleted here or by another program).
    bool isRecordGone() const;

signals:
    void nameChanged(const QString& name);
    void selectedIconChanged(const QString& icon);
    void canSaveChanged(bool canSave);

private:
    SaveResult saveHoldingLock();

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    std::shared_ptr<Project> project_;
    std::shared_ptr<Project> savedProject_;
    QString name_;
    QString selectedIcon_;
};

} // namespace tolvo::app
