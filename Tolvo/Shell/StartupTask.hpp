#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class KeychainService;
class ModelContext;
class Project;
class SecureStorage;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class CloudKitSyncService;
class SingleShotTimer;

// What brings the store into shape once the window shows, in this order:
//  1. registers tolvo-mcp with the assistant silently, on a worker, not waited for;
//  2. with no project (or when counting fails) waits for a first download (at once without a cloud
//     account), then fills in missing project identifiers; with projects, only the latter;
//  3. loads the relationships; when the store still has no project, waits three seconds more and
//     loads them again (not when fetching the projects failed);
//  4. when stored variables need it, runs the migration with the migration cover shown (a failure
//     is dropped: the cover closes and the secrets are still copied);
//  5. resets the encrypted secrets file when it exists without its key (a failed reset copies
//     nothing this time), then copies the keyring's values of every project's secret variables into
//     it in one call (none without a secret), project by project in fetch order, and then, with the
//     same ids, brings the keyring up to date with the file and removes the keyring items of
//     variables that no longer exist (also when there is no secret variable left);
//  6. after a migration, loads the relationships once more.
// (A cloud key-value store would start syncing between 1 and 2; this platform has none.)
// The GUI thread never waits: the waits are timers, the secret work runs on workers. Store work runs
// on the GUI thread. Nothing after a step's failure is reported: the next launch tries again.
class StartupTask : public QObject {
    Q_OBJECT

public:
    static constexpr double initialSyncTimeoutSeconds = 60.0;
    static constexpr std::chrono::milliseconds emptyStoreWait{3000};

    // The store and sync steps, on the GUI thread. The application's runs them on its main context
    // and CloudKitSyncService; tests script answers and failures.
    class Store {
    public:
        virtual ~Store() = default;
        // Both may throw: the task treats a failed count as an empty store, a failed fetch as
        // "go on without waiting".
        virtual std::size_t countProjects() = 0;
        virtual std::vector<std::shared_ptr<Project>> fetchProjects() = 0;
        // Calls `done` once, on the GUI thread, within the timeout.
        virtual void waitForInitialSync(double timeoutSeconds, std::function<void()> done) = 0;
        virtual void repairProjectIDs() = 0;
        virtual void loadAllRelationships() = 0;
        virtual bool needsMigration() = 0;
        // May throw.
        virtual void migrateVariables() = 0;
        // The ids of the secret variables; may throw. By default read from every project's list.
        virtual std::vector<Uuid> secretVariableIDs();
    };

    // The encrypted secrets file and the keyring: blocking, so called on a worker (never two at once).
    class Secrets {
    public:
        virtual ~Secrets() = default;
        virtual bool needsReset() = 0;
        virtual void resetStorage() = 0;
        virtual void migrateToSecureStorage(const std::vector<Uuid>& variableIds) = 0;
        // Never fails.
        virtual void updateKeyring(const std::vector<Uuid>& secretVariableIds) = 0;
    };

    struct Dependencies {
        Store* store = nullptr;
        Secrets* secrets = nullptr;
        BackgroundWork* background = nullptr;
        // The three-second wait on an empty store.
        SingleShotTimer* timer = nullptr;
        // Run on a worker and not waited for; none: skipped.
        std::function<void()> configureAssistant;
        // Shows and hides the migration cover.
        std::function<void(bool migrating)> setMigrating;
    };

    // Every pointer must outlive the task.
    explicit StartupTask(Dependencies dependencies, QObject* parent = nullptr);
    ~StartupTask() override;

    // Starts the sequence; a call while it runs does nothing. Returns before the sequence ends
    // (finished() tells), possibly after it ended when nothing had to wait.
    void run();
    bool isRunning() const { return running_; }

signals:
    void finished();

private:
    void performInitialSync();
    void migrateDataIfNeeded();
    void migrateIfNeeded();
    void syncSecretsToSecureStorage(std::function<void()> then);
    void copySecrets(std::function<void()> then);
    void finish();

    Dependencies dependencies_;
    bool running_ = false;
};

// The application's store steps: its main context and sync service.
class ContextStartupStore final : public StartupTask::Store {
public:
    ContextStartupStore(ModelContext& context, CloudKitSyncService& syncService);
    std::size_t countProjects() override;
    std::vector<std::shared_ptr<Project>> fetchProjects() override;
    void waitForInitialSync(double timeoutSeconds, std::function<void()> done) override;
    void repairProjectIDs() override;
    void loadAllRelationships() override;
    bool needsMigration() override;
    void migrateVariables() override;
    // Asked of the store: the variables stay unread.
    std::vector<Uuid> secretVariableIDs() override;

private:
    ModelContext& context_;
    CloudKitSyncService& syncService_;
};

// The application's secret steps: the keychain service and the encrypted file it writes.
class KeychainStartupSecrets final : public StartupTask::Secrets {
public:
    explicit KeychainStartupSecrets(KeychainService& keychain);
    bool needsReset() override;
    void resetStorage() override;
    void migrateToSecureStorage(const std::vector<Uuid>& variableIds) override;
    void updateKeyring(const std::vector<Uuid>& secretVariableIds) override;

private:
    KeychainService& keychain_;
};

} // namespace tolvo::app
