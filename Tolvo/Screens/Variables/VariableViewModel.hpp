#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/Screens/Variables/VariableValidationError.hpp"

namespace tolvo {
class KeychainService;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

struct AppServices;
class BackgroundWork;
class ClipboardService;

// The variable rules several screens share: the duplicate-key check, reading a value (a secret from
// the keyring or the encrypted file, always on a worker), copying it (a secret is taken off the
// clipboard again after 30 seconds), deleting a variable with its secret, and the test and repairs
// of a variable's link to its project that the start-up and the diagnostics run.
//
// It owns no records and keeps no state but its services: every operation takes the records and the
// context from its caller. GUI thread only; results of work on a worker arrive on the GUI thread,
// and never after the view model is destroyed.
class VariableViewModel : public QObject {
    Q_OBJECT

public:
    // `keychain` is used off the GUI thread through `background`; both, and `clipboard`, must outlive
    // the view model. `keychain` and `clipboard` may be null for a screen that neither reads secrets
    // nor copies (a read of a secret then fails, a copy copies nothing).
    VariableViewModel(KeychainService* keychain, BackgroundWork& background, ClipboardService* clipboard,
                      QObject* parent = nullptr);
    // Over the keychain, background work and clipboard of a page's services (background required).
    explicit VariableViewModel(const AppServices& services, QObject* parent = nullptr);

    BackgroundWork& background() const { return background_; }

    // The duplicate-key check. Throws VariableValidationError (duplicateInEnvironment or
    // duplicateAcrossEnvironments) when another variable of `project` (linked to it) with exactly
    // this key applies to one of `environmentIDs`; the variable `excludingID` (the one being edited)
    // never conflicts. Keys compare as the store compares them (sameKey), untrimmed, so the caller trims it first; emptiness of
    // the key and of the set is the caller's check. The first conflicting variable in the store's order decides; the environments
    // of the clash are named in the order of project.groups(). An error of the store while looking is thrown as it is: a check
    // that could not look refuses the key.
    static void validateKey(const std::string& key, const std::set<Uuid>& environmentIDs, const Project& project,
                            const std::optional<Uuid>& excludingID, const ModelContext& context);
    // The same check as a value: the validation error it would throw, or none when the key is free;
    // a store error is still thrown.
    static std::optional<VariableValidationError> duplicateKeyError(const std::string& key, const std::set<Uuid>& environmentIDs,
                                                                    const Project& project,
                                                                    const std::optional<Uuid>& excludingID,
                                                                    const ModelContext& context);

    // The value of `variable`, handed to `done` on the GUI thread: the stored value of a plain
    // variable (at once, before getValue returns), the secret read on a worker for a secret, or none
    // when the secret could not be read (found nowhere, or the encrypted file unreadable), so that a
    // caller never mistakes a failed read for an empty value.
    using ValueHandler = std::function<void(std::optional<std::string> value)>;
    void getValue(const Variable& variable, ValueHandler done);

    enum class CopyOutcome {
        copied,     // on the clipboard (a secret with its timed clear)
        unreadable, // a secret that could not be read: nothing copied, the clipboard untouched
        superseded, // a later copy of this view model started first; this one copied nothing
        refused,    // the application is locked: nothing read, nothing copied
    };
    // Copies the value of `variable`: a plain one at once, a secret once read, marked as a secret and
    // cleared after ClipboardService::clearDelay if the clipboard still holds it. Any copy cancels a
    // pending clear. `done` runs on the GUI thread with the outcome.
    void copyValue(const Variable& variable, std::function<void(CopyOutcome)> done = {});

    struct DeleteOutcome {
        bool deleted = false;
        // Why the save failed; empty when deleted.
        std::string errorMessage;
    };
    // Deletes `variable` from `context` and saves at once, through the deletion every program shares
    // (recordDeletion, under the store's write lock, so it acts on the variable as stored now). A
    // failed save rolls the context back (the variable and its secret stay) and says why. Only after
    // the save succeeded is the secret value of a secret variable removed from the keyring and the
    // encrypted file, on a worker (removeSecretsInBackground, then secretRemoved), so a record never
    // loses its value while it still exists. A variable already gone from the context, here or
    // because another program deleted it, counts as deleted.
    DeleteOutcome deleteVariable(const std::shared_ptr<Variable>& variable, ModelContext& context);

    // Whether any stored variable lacks its environment set, its project link or its project
    // identifier; false when the store cannot be read. Asks the store, without reading the variables.
    static bool needsMigration(ModelContext& context);
    // Gives every variable listed by a project the link to it and, when empty, its identifier; saves
    // when it changed anything. A variable without environments is reported by needsMigration() but
    // left as it is (nothing says which environments it should get), and alone it causes no save.
    // A failed save rolls the context back and is thrown; so is a store whose write lock another
    // program holds (storeBusy): these repairs never wait for it.
    static void migrateVariables(ModelContext& context);
    // Fills the empty project identifier of every variable linked to a project; links nothing; saves
    // when it changed anything. Fails as migrateVariables does.
    static void migrateProjectIDs(ModelContext& context);

signals:
    // The secret of a deleted variable is gone from the keyring and the encrypted file (the
    // variable's upper-case id text).
    void secretRemoved(const QString& variableID);

private:
    KeychainService* keychain_;
    BackgroundWork& background_;
    ClipboardService* clipboard_;
    std::uint64_t copyGeneration_ = 0;
};

} // namespace tolvo::app
