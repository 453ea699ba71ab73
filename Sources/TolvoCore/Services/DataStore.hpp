#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/StoreLocation.hpp"
#include "TolvoCore/Services/ExportFormat.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/VariableIndex.hpp"
#include "TolvoCore/Common/LocalizedError.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class DataStoreError : public LocalizedError {
public:
    enum class Case { projectNotFound, environmentNotFound, variableNotFound };

    // The payload is the name (or key) as the caller gave it, unchanged.
    DataStoreError(Case errorCase, std::string name);

    static DataStoreError projectNotFound(std::string name) { return {Case::projectNotFound, std::move(name)}; }
    static DataStoreError environmentNotFound(std::string name) { return {Case::environmentNotFound, std::move(name)}; }
    static DataStoreError variableNotFound(std::string name) { return {Case::variableNotFound, std::move(name)}; }

    Case errorCase() const { return case_; }
    const std::string& name() const { return name_; }

    // "Project '<name>' not found", "Environment '<name>' not found", "Variable '<name>' not found".
    static std::string description(Case errorCase, std::string_view name);

private:
    Case case_;
    std::string name_;
};

// The store API of tolvo-mcp and the command-line tool: projects, their environments and their
// variables in the shared store file, with secret values kept by the secret service.
//
// Every changing operation is all-or-nothing: its record changes, its secret step and one save of
// the context; on any failure the context is rolled back (nothing half-done waits for a later save)
// and the error is rethrown. A secret is written before the save that refers to it, and removed
// again when that save fails; secrets of deleted variables are removed only after the deletion is
// saved, so a failure can leave an orphan secret but never a record without its value.
//
// Every operation first merges what other programs (the application) committed to the file since
// the last look, so a long-running server never answers from a stale picture. Every changing
// operation takes the store's write lock before it looks (ModelContext::WriteTransaction): what it
// checks is the latest commit, and no other program writes between its check and its save. Records
// handed out stay valid; one that another program deleted meanwhile reads as deleted (isDeleted()).
//
// The records passed in must belong to this store. Operations run on one thread at a time (the
// thread that uses the context); they throw PersistenceError when the file cannot be read or saved.
class DataStore {
public:
    // One environment of a project created by createProject.
    struct NewEnvironment {
        std::string name;
        std::string icon;
    };

    // One entry of setVariables: what one setVariable call would be given besides the environments
    // and the project.
    struct VariableValue {
        std::string key;
        std::string value;
        bool isSecret = false;
        std::optional<std::string> notes;
    };

    // The process's store, opened on first use (thread-safe) as openSharedContainer opens it, with
    // its notes on stderr. A store that stays busy past the busy timeout, or that exists but cannot
    // be written, is never a reason to fall back: its PersistenceError (storeBusy, storeNotWritable:
    // naming the file and why) is thrown, so every call fails with it until the next one can open
    // the store. The secret service is KeychainService::shared().
    static DataStore& shared();

    // A configurable store (for the command-line tool and tests). Location: the app group's shared
    // file when `useAppGroup` and the container exists, else the automatic location; in memory only
    // when `inMemory` (the location is then only looked up). When that store cannot be opened (other
    // than busy or not writable, which are thrown), memory, announced on stderr; when that fails too,
    // the process stops. The secret service is KeychainService::shared(). Nothing is mirrored to a
    // cloud: there is none here.
    DataStore(bool inMemory, bool useAppGroup);

    // Over an explicit store and secret service (tests, tools): no fallback, opening failures are
    // thrown as PersistenceError. `keychain` must outlive the store.
    DataStore(ModelConfiguration configuration, KeychainService& keychain);

    ~DataStore();
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    ModelContainer& container() const { return *container_; }
    ModelContext& context() const { return container_->mainContext(); }
    KeychainService& keychain() const { return keychain_; }

    // Every project, by name in the order of a file browser ("web2" before "web10", letter case only
    // breaking ties).
    std::vector<std::shared_ptr<Project>> listProjects();
    // The first project whose name is exactly `name` (letter case and accents count, no trimming);
    // null when none.
    std::shared_ptr<Project> getProject(std::string_view name);
    std::shared_ptr<Project> getProject(const Uuid& id);
    // A project with the colour "#8E8E93" and the given environments (orders 0, 1, ... in the given
    // order, not flagged default), saved in one transaction. Name and icons are stored unchanged;
    // nothing checks for another project of the same name. A project or environment name holding a
    // control or format character is refused (InvalidNameError, NameMatching.hpp).
    std::shared_ptr<Project> createProject(std::string name, std::string icon,
                                           const std::vector<NewEnvironment>& environments = {});
    // createProject unless a project named exactly `name` exists (as getProject finds it); null then.
    // The check and the creation are one write transaction over the latest commit, so two programs
    // creating the same name at once get one project and one null.
    std::shared_ptr<Project> createProjectIfAbsent(std::string name, std::string icon,
                                                   const std::vector<NewEnvironment>& environments = {});
    // Deletes the project with its environments and variables, then removes the secrets of its
    // secret variables. A project already deleted (here or by another program) is left alone.
    void deleteProject(Project& project);

    // The project's environments by `order`; equal orders keep their list order.
    std::vector<std::shared_ptr<EnvironmentGroup>> listEnvironments(const Project& project);
    // The first environment in list order whose name equals `name` after Unicode lower-casing of
    // both (no trimming); null when none.
    std::shared_ptr<EnvironmentGroup> getEnvironment(std::string_view name, const Project& project);
    // A new environment (not default) whose order is the project's current number of environments.
    // Name and icon are stored unchanged, without a duplicate check. Throws
    // DataStoreError::projectNotFound when the project is no longer in the store, InvalidNameError
    // for a name holding a control or format character.
    std::shared_ptr<EnvironmentGroup> createEnvironment(std::string name, std::string icon, Project& project);
    // createEnvironment unless the project has an environment of that name (as getEnvironment finds
    // it); null then. One write transaction over the latest commit, as createProjectIfAbsent.
    std::shared_ptr<EnvironmentGroup> createEnvironmentIfAbsent(std::string name, std::string icon, Project& project);
    // Deletes the environment. Variables shared with other environments are narrowed; those that
    // applied only to it are deleted, and their secrets removed after the save. An environment
    // already deleted is left alone.
    void deleteEnvironment(EnvironmentGroup& environment, Project& project);

    // The project's variables that apply to the environment, by `order`; equal orders keep their
    // list order.
    std::vector<std::shared_ptr<Variable>> listVariables(const EnvironmentGroup& environment, const Project& project);
    // What a listing or an export reads of one variable, viewed where the store keeps it.
    struct VariableSummaryView {
        Uuid id; // a secret's, the key of its value in the secret service; nil for a plain one read from the file
        std::string_view key;
        std::string_view value; // a secret's placeholder: its value is asked of the secret service by id
        bool isSecret = false;
        bool isShared = false;
        std::optional<std::string_view> notes;
        std::int64_t order = 0;
    };
    // Gives `visit` the variables listVariables gives, the same ones in the same order, as views that
    // last until it returns: a caller that writes them out at once makes no copy of each. While the
    // project's list is not read and nothing is unsaved, they come from one bound query of the file, and
    // no record or key index is made, so a program's first listing or export of a large project costs
    // about a scan of its rows; otherwise from the records, which hold the truth. `visit` may ask the
    // keychain for a secret but must neither read the store's records nor write to it: either may replace
    // what the views show.
    void visitVariableSummaries(const EnvironmentGroup& environment, const Project& project,
                                const std::function<void(const std::vector<VariableSummaryView>&)>& visit);
    // The first variable in list order that applies to the environment and whose key equals `key`
    // (letter case counts, canonically equivalent texts are equal, no trimming); null when none.
    std::shared_ptr<Variable> getVariable(std::string_view key, const EnvironmentGroup& environment, const Project& project);
    // The one-entry case of setVariables, whose error it throws. Updates the first variable (in list
    // order) with this key that applies to at least one of the environments, widening it to all of
    // them; otherwise creates one for exactly these environments whose order is the project's number
    // of variables. A secret value goes to the secret service and the record keeps "[SECURED]". A
    // variable that is already secret stays secret even when `isSecret` is false (the value then goes
    // to the secret service too): read isSecret() of the result to know how it was stored. Absent
    // notes keep the stored ones; "" stores "".
    // Throws DataStoreError::projectNotFound / environmentNotFound for records no longer in the
    // store, InvalidKeyError for a key that keyFault refuses (NameMatching.hpp), the secret
    // service's error, or the save's.
    std::shared_ptr<Variable> setVariable(std::string key, std::string value, bool isSecret, std::optional<std::string> notes,
                                          const std::vector<std::shared_ptr<EnvironmentGroup>>& environments, Project& project);
    // Deletes the variable from every environment, then removes its secret. A variable already
    // deleted is left alone.
    void deleteVariable(Variable& variable);

    // What importVariables did with one entry.
    struct ImportOutcome {
        enum class Kind { imported, overwritten, skipped, failed };
        Kind kind = Kind::imported;
        std::exception_ptr error; // for failed
    };
    // An import into one environment: the keys the environment holds are taken once, before any
    // change (as keys compare); an entry whose key is among them is skipped unless `overwrite`, the
    // others are set as setVariables sets them. The look-up and the writes are one write transaction
    // over the latest commit, so a key another program creates meanwhile is a conflict, not a second
    // variable. One outcome per entry; a failure of the whole batch is every applied entry's error.
    // Throws DataStoreError for a project or environment no longer in the store.
    //
    // When every applied entry makes a new plain variable and they are at least as many as the
    // project's variables, they are written as rows without records (the project's list is read
    // from the file when next asked for): the same rows, outcomes and failures, at the cost of the
    // rows alone.
    std::vector<ImportOutcome> importVariables(const std::vector<VariableValue>& entries, bool overwrite,
                                               EnvironmentGroup& environment, Project& project);
    // Test seam: whether importVariables may write new variables as rows (on unless turned off), so
    // that a test can compare both ways on the same input.
    void allowImportAsRows(bool allowed) { importAsRowsAllowed_ = allowed; }

    // setVariable for each entry, in order, as one batch for the same environments and project: the
    // outcome is that of the calls made one after another (a later entry finds the variable an earlier
    // one created; a variable made secret by an earlier entry stays secret), but the secret values are
    // written with one write of the secrets file and the records with one save.
    //
    // Each entry is all-or-nothing. One whose key keyFault refuses (empty, blank, a control or format
    // character) is refused (InvalidKeyError). One whose secret value could not be stored changes no
    // record, leaves nothing in the clear and no keyring item behind, and its slot of the result holds
    // the error; the other entries are applied. The result has one slot per entry, empty when applied.
    // When the batch as a whole fails (a record no longer in the store, a failed save) nothing of it
    // is applied, the secrets it wrote are put back as they were, and the error is thrown: every entry
    // failed.
    std::vector<std::exception_ptr> setVariables(const std::vector<VariableValue>& entries,
                                                 const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                                                 Project& project);

    // The text of the environment's variables (those listVariables gives) in `format`, as EnvExporter
    // writes it with this store's secret service. Fails only when the store file cannot be read: a
    // secret value that cannot be read is written as the exporter's placeholder.
    std::string exportEnvironment(const Project& project, const EnvironmentGroup& environment, ExportFormat format,
                                  bool includeSecrets);
    // The same for the project named exactly `projectName` and its environment named `envName` in any
    // letter case. Throws DataStoreError::projectNotFound (checked first) or environmentNotFound with
    // the name exactly as given, or the store's read error.
    std::string exportByName(std::string_view projectName, std::string_view envName, ExportFormat format, bool includeSecrets);

    // Copies into the encrypted secrets file the keyring values of every secret variable that the
    // file does not hold yet. Reports nothing: a failed listing or copy is ignored.
    void migrateSecretsForCLI();

    // What shared() opens: the first of standardStoreCandidates() (the shared file, the automatic
    // location, memory) that opens, with `busyTimeout`. A store other than the shared file is
    // announced by one line on `warnings` naming it. A busy store, or an existing one that cannot be
    // written, throws its PersistenceError (storeBusy, storeNotWritable) without trying the next one.
    // When not even memory works, the process stops after one line on `warnings`.
    static std::unique_ptr<ModelContainer>
    openSharedContainer(std::ostream& warnings, std::chrono::milliseconds busyTimeout = ModelConfiguration{}.busyTimeout);

private:
    struct Shared {};
    explicit DataStore(Shared);

    void refresh();
    bool isLive(const PersistentModel& record) const;
    // The ids of the given environments; throws when the project or one of them was deleted meanwhile.
    std::set<Uuid> liveEnvironmentIDs(const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                                      const Project& project) const;
    template <typename Body>
    auto inTransaction(Body&& body) -> decltype(body());
    void removeSecrets(const std::vector<Uuid>& ids) noexcept;

    // What applyVariables did, one slot per entry: the error of an entry that was not applied, or the
    // variable it set.
    struct VariablesApplied {
        std::vector<std::exception_ptr> errors;
        std::vector<std::shared_ptr<Variable>> variables;
    };
    // The body of setVariables (and of setVariable, its one-entry case) for live environments: finds
    // the variable each entry sets and writes them with their secrets (variableWrite).
    VariablesApplied applyVariables(const std::vector<VariableValue>& entries, const std::set<Uuid>& environmentIDs,
                                    Project& project);
    // The body of importVariables for entries that each make a new plain variable in the environment
    // (`comparableKeys` theirs, in order): the errors applyVariables would give, the variables written
    // as rows in one save; none, with nothing done, when the project holds more variables than the
    // entries make (reading its list again afterwards would cost more than the records).
    std::optional<std::vector<std::exception_ptr>> importAsRows(const std::vector<VariableValue>& entries,
                                                                const std::vector<std::string>& comparableKeys,
                                                                const EnvironmentGroup& environment, Project& project);
    // The bodies of the create operations, inside their write transaction.
    std::shared_ptr<Project> insertProject(std::string name, std::string icon, const std::vector<NewEnvironment>& environments);
    std::shared_ptr<EnvironmentGroup> insertEnvironment(std::string name, std::string icon, Project& project);
    // Key look-ups and the kept sort order of the project last asked about.
    VariableIndex& variableIndex();
    // The first of the project's variables in list order with this key that `accept` takes: from the
    // key index once the project's variables are in memory; before that by an indexed query that reads
    // only the rows with that key, so a first get in a large project does not read the project.
    std::shared_ptr<Variable> findVariable(const Project& project, std::string_view key,
                                           const std::function<bool(const Variable&)>& accept);

    // The rows of the project whose unread list was listed last, as the file gave them: a program
    // that lists or exports again reads the file again only when something may have changed them.
    struct ListedRow {
        Uuid id; // a secret's only
        std::string key;
        std::string value;
        bool isSecret = false;
        std::optional<std::string> notes;
        std::int64_t order = 0;
        std::size_t environmentSet = 0; // its stored environment set, in ListedRows::environmentSets
    };
    struct ListedRows {
        std::weak_ptr<const PersistentModel> project;
        std::uint64_t changeCount = 0;       // the context's counts when read: while both stay, every
        std::uint64_t unreadChangeCount = 0; // record and every unread row are as they were
        std::vector<ListedRow> rows;         // in list order
        // The rows' stored environment sets, one per run of neighbours holding the same: nearly every
        // row of a project shares one of a few, which need neither a copy per row nor a test per row.
        std::vector<std::string> environmentSets;
    };
    // The project's rows from the file, or null when its list is read or a change is unsaved.
    const ListedRows* unreadListRows(const Project& project);
    // The listed rows that apply to the environment, in list order, each with whether it is shared.
    template <typename Visit>
    static void visitListedRows(const ListedRows& listed, const EnvironmentGroup& environment, Visit&& visit);

    std::unique_ptr<ModelContainer> container_;
    KeychainService& keychain_;
    std::unique_ptr<VariableIndex> variableIndex_;
    ListedRows listedRows_;
    bool importAsRowsAllowed_ = true;
};

} // namespace tolvo
