#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "TolvoCore/Services/VariableWrite.hpp"
#include "Tolvo/Screens/Import/ImportRecords.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;

// Writes the entries of one import into one environment: the new keys first, then the conflicts with
// the resolutions chosen for them, each in list order, and reports the counts with the keys that
// failed and why.
//
// Every entry is all-or-nothing, written by the core's variable write (variableWrite), whose steps
// this routine runs in turn. Its record changes and its secret value stand or fall together:
// when the secret cannot be stored or the store cannot be saved, the context is rolled back (nothing
// of the entry waits for a later save), a secret written for it is removed again, and the secret an
// overwrite replaced is put back. A secret value is never stored in clear: a new entry whose secret
// write fails is an error. A variable that is secret stays secret when it is overwritten. A conflict
// is applied to the variable as it is when its turn comes, found again by its id; one deleted
// meanwhile is an error.
//
// For speed, consecutive entries are written together (one secrets-file write, one save); when such
// a group fails, it is rolled back and its entries are tried again one at a time, so the outcome is
// that of entries written one after another. Each group's checks and save are one write transaction
// over the latest commit. A group with secrets is checked first, its secrets are written on a worker
// with nothing of it left pending in the context (where another screen's save would store it), then
// it is checked again under the same ids and saved; should the store meanwhile call for other
// secrets, the group is undone and tried entry by entry.
//
// An unexpected exception while a group's secrets are written fails every entry of the group like any
// failed secret write: nothing of it is saved, and the values it may have written for new variables
// are removed (a variable that was secret keeps a value, its own or the import's, never none).
//
// Secret-service calls run on `background`'s worker, store work on the GUI thread between them; the
// store's write lock is waited for on a worker too when another program holds it (StoreWriteLock). The
// routine owns itself: it is not stopped by the screen that started it going away, and it deletes
// itself after finished().
class ImportRoutine : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The most entries written by one save (at least 1).
        std::size_t maxEntriesPerSave = 500;
        // Fault seam: what writes a group's secrets on the worker; empty means variableWrite::writeSecrets.
        std::function<variableWrite::SecretsWritten(KeychainService&, const std::vector<variableWrite::SecretWrite>&)>
            secretWriter;
    };

    // Makes the import; run() starts it. `keychain` may be null (every secret write then fails); the
    // context, the keychain and `background` must outlive the routine.
    static ImportRoutine* create(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                                 std::vector<ParsedVariable> clean, std::vector<ImportConflict> conflicts, bool markAllAsSecrets,
                                 std::shared_ptr<EnvironmentGroup> environment, std::shared_ptr<Project> project,
                                 Options options);
    // Starts the import (once) and returns; connect to finished() before.
    void run();

    bool isFinished() const { return finished_; }
    // Waits while another program holds the store's write lock (waitingChanged).
    const StoreWriteLock& storeLock() const { return *storeLock_; }
    const ImportResult& result() const { return result_; }

signals:
    // Once, on the GUI thread, when every entry has been handled.
    void finished(const tolvo::app::ImportResult& result);

private:
    struct Step {
        bool isConflict = false;
        std::size_t index = 0;
    };
    struct Planned;
    struct Group;

    ImportRoutine(ModelContext& context, KeychainService* keychain, BackgroundWork& background, std::vector<ParsedVariable> clean,
                  std::vector<ImportConflict> conflicts, bool markAllAsSecrets, std::shared_ptr<EnvironmentGroup> environment,
                  std::shared_ptr<Project> project, Options options);

    void next();
    void writeGroup(const std::vector<Step>& steps, StoreWriteLock::Held lock);
    // Checks the entries and makes their record changes in the context (the caller saves or rolls
    // back). `earlier`: the same group's first pass, whose record ids are reused. `failedOnly`: the
    // entries only, for a group whose store could not be reached.
    std::shared_ptr<Group> plan(const std::vector<Step>& steps, const Group* earlier, bool failedOnly = false);
    static bool hasSecrets(const Group& group);
    void writeSecrets(const std::shared_ptr<Group>& group);
    void applyAfterSecrets(const std::shared_ptr<Group>& group);
    void applyHoldingLock(const std::shared_ptr<Group>& group, StoreWriteLock::Held lock);
    // Saves what the group changed; the reason when that failed (the context then rolled back).
    std::optional<std::string> saveChanges(const Group& group);
    // Counts a group that stands and goes on with the next.
    void done(const Group& group);
    // Undoes the group. With `retryEntriesAlone` its entries are tried again one at a time; without
    // (the store's lock could not be had at all) each fails with the reason.
    void failGroup(const std::shared_ptr<Group>& group, const std::string& reason, bool retryEntriesAlone);
    void count(const Group& group);
    void finish();
    const std::string& keyOf(const Step& step) const;

    ModelContext& context_;
    KeychainService* keychain_;
    BackgroundWork& background_;
    // The store's write lock for each group's checks and save, had without the window waiting.
    StoreWriteLock* storeLock_;
    std::vector<ParsedVariable> clean_;
    std::vector<ImportConflict> conflicts_;
    bool markAllAsSecrets_;
    std::shared_ptr<EnvironmentGroup> environment_;
    std::shared_ptr<Project> project_;
    Options options_;

    // Groups still to write, in order; a failed group comes back as one group per entry.
    std::deque<std::vector<Step>> queue_;
    ImportResult result_;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace tolvo::app
