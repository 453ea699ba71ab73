#pragma once

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class KeychainService;
class ModelContext;
class Project;
class Variable;

// How a variable is written with its secret value, the same in every program (tolvo-mcp's DataStore,
// the application's variable editor, the inspector's editor and the import), in four steps:
//
// 1. plan (context): the caller describes what each variable becomes (a Change) and adds it to a Plan,
//    which decides from the records as they are now which values go to the secret service;
// 2. writeSecrets (blocking: keyring and secrets file, off the GUI thread in the application): writes
//    them before any record refers to them, reading first what each replaced secret held;
// 3. applyAndSave (context): makes the record changes whose secret stood and saves them in one
//    transaction; a failed save rolls the whole context back and rethrows (a caller whose checks must
//    see each change before planning the next applies them one by one as it plans, then saves with
//    saveOrRollBack once the secrets stood);
// 4. undoSecrets (blocking), only when the save failed: the replaced values come back and the new
//    ones go, so a failure leaves the secrets as they were.
// After a save that stood, the values no record refers to any more (a secret made plain) are removed
// (removeSecrets, blocking). `write` runs the steps in one go.
//
// The caller keeps its own policy: its checks, the store's write lock around them and the save, and
// what it does with an entry that failed. A secret value never reaches the record: a secret variable
// keeps "[SECURED]" and its value lives in the secret service under the variable's id.
namespace variableWrite {

// What one write makes of one variable; unset fields keep what is stored.
struct Change {
    struct Value {
        std::string text;
        // The text goes to the secret service and the record keeps "[SECURED]".
        bool secret = false;
        // A variable that is secret stays secret though `secret` is false (its new value goes to the
        // secret service too). Only the editor's explicit choice makes a secret plain.
        bool secretStays = true;
    };
    // The project identifier and link it is given, replacing both (none: it names no project); the
    // link may be null while the identifier names a project that is not there.
    struct Owner {
        std::optional<Uuid> id;
        std::shared_ptr<Project> link;
    };

    // A variable of the context, or null for a new one made under `id` in `project` (order: the
    // project's number of variables then). Several changes of one new id make one variable: the first
    // that is applied creates it, the others update it.
    std::shared_ptr<Variable> variable;
    Uuid id;
    // The new variable's key; with `rename`, also the key an existing one gets.
    std::string key;
    bool rename = false;
    // None: the value and whether it is secret stay as stored.
    std::optional<Value> value;
    // Set: the notes it gets (an empty optional inside: none).
    std::optional<std::optional<std::string>> notes;
    std::optional<std::set<Uuid>> environments;
    // A new variable's project; an existing one that names no project is given this one.
    std::shared_ptr<Project> project;
    // An existing variable moved to another project, or to none (how links are mended by hand).
    std::optional<Owner> owner;
};

// One value for the secret service. Values only: safe to hand to a worker thread.
struct SecretWrite {
    Uuid id;
    std::string value;
    // The variable held a secret before this write: what the secret service holds for it is read first,
    // to be put back should the write not stand.
    bool replacesSecret = false;

    bool operator==(const SecretWrite&) const = default;
};

// The changes of one write, in order, and the secret values they call for.
class Plan {
public:
    // Adds `change` after those added before. What it writes to the secret service is decided from
    // its variable as the context holds it now and from the earlier changes of this plan (a variable
    // one of them made secret stays secret), so the variables must not have changed since their
    // earlier changes were added, except by applying those changes (see apply). The value is written
    // when the change leaves the variable secret with a new value.
    void add(Change change);
    // Room for `count` changes: a batch of thousands adds them without moving the earlier ones again.
    void reserve(std::size_t count) {
        changes_.reserve(count);
        secretWriteOf_.reserve(count);
        seen_.reserve(count);
    }

    const std::vector<Change>& changes() const { return changes_; }
    const std::vector<SecretWrite>& secretWrites() const { return secretWrites_; }
    // The index in secretWrites() of change `index`'s value, if it writes one.
    std::optional<std::size_t> secretWriteOf(std::size_t index) const { return secretWriteOf_[index]; }

private:
    struct Seen {
        bool wasSecret = false;
        bool isSecret = false;
    };
    std::vector<Change> changes_;
    std::vector<SecretWrite> secretWrites_;
    std::vector<std::optional<std::size_t>> secretWriteOf_;
    std::unordered_map<Uuid, Seen> seen_;
};

// What the secret service held under an id before a write replaced it.
struct PreviousSecret {
    enum class State { absent, present, unknown };
    State state = State::absent;
    std::string value;
};

// What writeSecrets did. Values only.
struct SecretsWritten {
    // One per secret write, in order: empty when the value is stored.
    std::vector<std::exception_ptr> errors;
    // What the secret service held under each id whose write replaced a secret.
    std::map<Uuid, PreviousSecret> previous;

    // The first error, or empty when every value is stored.
    std::exception_ptr firstError() const;
};

// What applyAndSave did, one slot per change.
struct Result {
    // The secret write's error of a change that was not applied.
    std::vector<std::exception_ptr> errors;
    // The variable each applied change wrote (null for one not applied).
    std::vector<std::shared_ptr<Variable>> variables;
    // Values the secret service holds that no saved record refers to: remove them (removeSecrets).
    std::vector<Uuid> unreferencedSecrets;
};

// Step 2, blocking. Reads what each replaced secret held, then writes every value with one write of
// the secrets file. Each write is all-or-nothing: a value that could not be stored leaves no keyring
// item of its own, and when no write of an id stood, the value it replaced goes back to the keyring
// (the file still holds it). A failure of the secret service is in the write's error slot, not thrown.
SecretsWritten writeSecrets(KeychainService& keychain, const std::vector<SecretWrite>& writes);

// Step 3: applies, in order, every change whose secret write (if any) stood, and saves the context.
// On failure the context is rolled back and the error rethrown; undo the secrets then (undoSecrets).
Result applyAndSave(ModelContext& context, const Plan& plan, const SecretsWritten& written);

// One change made in the context, unsaved, for a caller whose checks must see each change before
// the next is planned (it then saves with saveOrRollBack): the variable it wrote. A new variable is
// created each time: a plan's later changes of the same new id name the variable this returned.
std::shared_ptr<Variable> apply(ModelContext& context, const Change& change);
// Saves the context, or rolls it back and rethrows.
void saveOrRollBack(ModelContext& context);

// Step 4, blocking, after a save that failed: for each id with a stored write, the value it replaced
// is put back, or the new value removed when it replaced none. A replaced value that could not be read
// leaves the new one, which is better than none while the record says the variable is secret. One
// write of the secrets file for the removals, however many; never fails.
void undoSecrets(KeychainService& keychain, const std::vector<SecretWrite>& writes, const SecretsWritten& written) noexcept;

// Blocking: removes each value (after the save that left it without a record). One that cannot be
// removed stays behind as an orphan; nothing is reported.
void removeSecrets(KeychainService& keychain, const std::vector<Uuid>& ids) noexcept;

// The four steps in one go on the calling thread (tolvo-mcp), then the removal of unreferenced
// values. Throws what applyAndSave throws, after undoing the secrets.
Result write(ModelContext& context, KeychainService& keychain, const Plan& plan);

} // namespace variableWrite
} // namespace tolvo
