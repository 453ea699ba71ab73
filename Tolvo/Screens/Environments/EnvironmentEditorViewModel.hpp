#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class StoreWriteLock;

// The environment editor without widgets, in one of three modes fixed by its inputs: a new
// environment of the project, the edit of one the user made, or a look at a default environment
// (which cannot be changed or deleted). Typed values live here until "Agregar"/"Guardar"; then the
// records are written and saved at once. Deleting runs the one deletion the list uses too; the
// values of the secret variables it deleted are removed afterwards, off the GUI thread. A failed save
// or deletion is rolled back and reported. Both take the store's write lock without the window
// waiting for it (StoreWriteLock).
class EnvironmentEditorViewModel : public QObject {
    Q_OBJECT

public:
    enum class Mode { newEnvironment, edit, view };

    // The name as it is stored: blanks (spaces and tabs, not line breaks) trimmed, then lower-cased.
    static QString storedName(const QString& typed);

    // `environment` null: a new environment of `project`. The context, the keychain and the
    // background work must outlive the view model; the keychain may be null (no secret removal).
    EnvironmentEditorViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork* background,
                               std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                               QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    const std::shared_ptr<Project>& project() const { return project_; }
    const std::shared_ptr<EnvironmentGroup>& environment() const { return environment_; }
    QString title() const;
    // "Cerrar" when viewing, "Cancelar" otherwise.
    QString cancelTitle() const;
    // "Agregar", "Guardar", or empty when viewing (no confirmation then).
    QString confirmTitle() const;
    bool canEditName() const { return mode_ != Mode::view; }
    bool canDelete() const { return mode_ == Mode::edit; }

    QString name() const { return name_; }
    void setName(const QString& name);
    QString selectedIcon() const { return selectedIcon_; }
    void setSelectedIcon(const QString& icon);
    // Three icons suggested for the name as typed; the selection is not among them necessarily.
    QStringList suggestedIcons() const;
    bool canSave() const;

    // The delete confirmation names the environment as stored, not as being edited.
    QString deleteConfirmationTitle() const;

    // Fills name and icon from the environment (nothing for a new one).
    void load();

    enum class Outcome { done, refused, failed };
    struct Result {
        Outcome outcome = Outcome::refused;
        QString error; // for `failed`
    };
    // Both hand their result to `done`: at once, or once another program let go of the store's lock
    // (a request made meanwhile is `refused`).
    using Done = std::function<void(const Result&)>;
    // "Agregar"/"Guardar": `refused` while viewing or for a blank name (nothing written); `failed`
    // for a new or changed name holding a control or format character (nothing written, the error
    // names the character), or when the save failed (rolled back).
    void save(Done done);
    // "Eliminar" confirmed: `refused` unless editing a user's environment.
    void deleteEnvironment(Done done);
    const StoreWriteLock& storeLock() const { return *storeLock_; }

    // The environment added by the last successful save of a new one.
    const std::shared_ptr<EnvironmentGroup>& addedEnvironment() const { return added_; }

    // The project or the environment shown is gone (deleted here or by another program).
    bool isRecordGone() const;

signals:
    void nameChanged(const QString& name);
    void selectedIconChanged(const QString& icon);
    void suggestedIconsChanged(const QStringList& icons);
    void canSaveChanged(bool canSave);
    // The values of the deleted secret variables are gone from the keyring and the secrets file.
    void secretsRemoved(int count);

private:
    Result saveHoldingLock();
    Result deleteHoldingLock();
    // Runs `write` with the store's write lock, or answers with why it could not be had.
    void withLock(std::function<Result()> write, Done done);

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    KeychainService* keychain_;
    BackgroundWork* background_;
    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> environment_;
    std::shared_ptr<EnvironmentGroup> added_;
    Mode mode_;
    QString name_;
    QString selectedIcon_;
};

} // namespace tolvo::app
