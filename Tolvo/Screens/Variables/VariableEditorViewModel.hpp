#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/Screens/Variables/VariableValidationError.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/UI/GoneRecordNotice.hpp"

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class StoreWriteLock;

// The variable editor without widgets: creates a variable in a project, or edits, re-scopes, makes
// secret or plain, or deletes an existing one. Nothing reaches the record before save().
//
// What it guarantees:
// - A stored secret is read off the GUI thread; until it has arrived Save stays unavailable. A secret
//   that could not be read is reported (secretValueMissing) and, while the field stays empty, a save
//   leaves the stored secret as it is.
// - Only what the user types is normalised (upper case, spaces to "_"): a loaded key is kept as stored.
// - Saving refreshes the context first, so the duplicate check sees what other programs committed; a
//   store error during the check refuses the save.
// - The save is the core's variable write (variableWrite): a secret value is written (off the GUI
//   thread) before the save that refers to it; when the save fails, the context is rolled back and the
//   old value is put back (or the new one removed). Turning a secret plain saves the record first and
//   removes the secret afterwards.
// - A save never overwrites unseen: when the record (or its secret value, where the save would replace
//   it) changed in the store since the editor loaded it, by another program or another screen,
//   nothing is written and the save fails with changedElsewhere. overwrite() then saves over that
//   change, keepStoredVersion() shows the record as it is stored now.
// - Deleting saves at once and removes the secret after the save.
// - The save and the deletion take the store's write lock without the window waiting for it
//   (StoreWriteLock): while another program holds it, the save stays busy until it is free.
// GUI thread only.
class VariableEditorViewModel : public QObject {
    Q_OBJECT

public:
    // Why a save did not happen: a rule of the variable (shown with its suggestion), or any other
    // error's text (the keyring or the secrets file, the store).
    struct SaveFailure {
        std::optional<VariableValidationError> validation;
        QString message;
        // The record changed in the store since it was loaded: the question to ask, not an error.
        bool changedElsewhere = false;
    };

    struct Footer {
        QString text;
        QString symbol; // empty: no symbol
        bool isWarning = false;
        // In the primary text colour rather than the secondary one.
        bool emphasized = false;
    };

    struct EnvironmentChoice {
        Uuid id;
        QString name;
        QString icon;
        bool isSelected = false;
    };

    // `keychain` and `background` must outlive the view model; `currentEnvironment` (the list it was
    // opened from) only preselects the environment of a new variable. Starts loading at once.
    VariableEditorViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                            std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> currentEnvironment,
                            std::shared_ptr<Variable> variable, QObject* parent = nullptr);

    // Upper case (independent of the user's locale), every space (U+0020) replaced by "_".
    static QString normalizedKey(const QString& typed);

    bool isNew() const { return !variable_; }
    const std::shared_ptr<Variable>& variable() const { return variable_; }
    const std::shared_ptr<Project>& project() const { return project_; }
    const std::shared_ptr<EnvironmentGroup>& currentEnvironment() const { return currentEnvironment_; }
    // "New Variable" or "Edit Variable".
    QString title() const;
    // "Add" or "Save".
    QString confirmTitle() const;

    const QString& key() const { return key_; }
    // What the user typed into the key field; returns the normalised key now held.
    QString setKeyTyped(const QString& typed);
    const QString& value() const { return value_; }
    void setValue(const QString& value);
    bool isSecret() const { return isSecret_; }
    void setSecret(bool secret);
    const QString& notes() const { return notes_; }
    void setNotes(const QString& notes);

    // The project's environments in their order, each with whether it is chosen.
    std::vector<EnvironmentChoice> environments() const;
    const std::set<Uuid>& selectedEnvironments() const { return selectedEnvironments_; }
    void toggleEnvironment(const Uuid& id);

    // The stored value has arrived (at once for a plain or new variable).
    bool isLoaded() const { return loaded_; }
    bool secretValueMissing() const { return secretValueMissing_; }
    bool isSaving() const { return saving_; }
    // A key that is not blank, at least one environment, the value loaded and no save running.
    bool canSave() const;

    // Under the value: the missing-secret warning, where a secret is stored, or nothing.
    std::optional<Footer> secretFooter() const;
    // Under the environments: the warning for none, "Regular ..." for one, "Shared ..." for several.
    Footer environmentsFooter() const;

    // Starts the save; ends in saved() or saveFailed().
    void save();
    // Deletes the edited variable, saved at once (its secret removed afterwards); the outcome goes to
    // `done` at once, or once another program let go of the store's lock.
    void deleteVariable(std::function<void(const VariableViewModel::DeleteOutcome&)> done);
    const StoreWriteLock& storeLock() const { return *storeLock_; }
    // After a save that failed with changedElsewhere: the same save over the change made elsewhere.
    void overwrite();
    // After a save that failed with changedElsewhere: the editor drops what was typed and shows the
    // record (and its secret value) as stored now.
    void keepStoredVersion();

    // The variable a duplicate error names, if it still exists.
    std::shared_ptr<Variable> existingVariable(const Uuid& id) const;
    // The edited variable or the project is gone (deleted here or by another program).
    bool isRecordGone() const;
    // Once a record is gone: which one, with the key, value and notes typed and not saved (the value
    // copied as a secret when the variable is one). None while every record is there.
    std::optional<GoneRecordNotice> goneRecordNotice() const;

    // Test seam: what brings in other programs' commits before the checks (by default the context's
    // refreshIfChangedExternally); it may throw the store's error.
    void setStoreRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }

signals:
    // Any state the form shows changed.
    void changed();
    void savingChanged(bool saving);
    void saved();
    void saveFailed(const tolvo::app::VariableEditorViewModel::SaveFailure& failure);

private:
    struct PendingSave;
    // The fields of the record this editor writes, as stored.
    struct StoredFields {
        std::string key;
        std::string value;
        bool isSecret = false;
        std::optional<std::string> notes;
        std::set<Uuid> environments;
        bool operator==(const StoredFields&) const = default;
    };
    static StoredFields storedFields(const Variable& variable);
    void load();
    void startSave(bool overwrite);
    std::optional<SaveFailure> check(const std::string& trimmedKey, bool overwrite);
    void commit(std::shared_ptr<PendingSave> pending);
    void commitHoldingLock(const std::shared_ptr<PendingSave>& pending);
    void undoSecretThenFail(std::shared_ptr<PendingSave> pending, SaveFailure failure);
    void finishFailed(SaveFailure failure);
    void setSaving(bool saving);

    ModelContext& context_;
    KeychainService* keychain_;
    BackgroundWork& background_;
    StoreWriteLock* storeLock_;
    VariableViewModel variables_;
    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> currentEnvironment_;
    std::shared_ptr<Variable> variable_;
    std::function<void()> refresh_;

    QString key_;
    QString value_;
    bool isSecret_ = false;
    QString notes_;
    std::set<Uuid> selectedEnvironments_;
    bool loaded_ = true;
    bool secretValueMissing_ = false;
    // The secret as it was read: a save that leaves it unchanged need not write it again, and one that
    // replaces it checks first that nobody else did.
    std::optional<std::string> loadedSecret_;
    // The record as loaded.
    StoredFields loadedFields_;
    bool saving_ = false;
};

} // namespace tolvo::app
