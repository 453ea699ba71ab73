#include "Tolvo/Shell/StartupTask.hpp"

#include <exception>
#include <set>
#include <variant>
#include <utility>

#include <QPointer>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app {

StartupTask::StartupTask(Dependencies dependencies, QObject* parent) : QObject(parent), dependencies_(std::move(dependencies)) {}

StartupTask::~StartupTask() {
    if (dependencies_.timer != nullptr) dependencies_.timer->stop();
}

void StartupTask::run() {
    if (running_) return;
    running_ = true;
    if (dependencies_.configureAssistant) {
        // Not waited for; its outcome goes to the log.
        dependencies_.background->start(this, dependencies_.configureAssistant, {});
    }
    performInitialSync();
}

void StartupTask::performInitialSync() {
    Store& store = *dependencies_.store;
    bool hasProjects = false;
    try {
        hasProjects = store.countProjects() > 0;
    } catch (const std::exception&) {
        // Taken as an empty store: the first download may still bring projects.
    }
    if (hasProjects) {
        store.repairProjectIDs();
        migrateDataIfNeeded();
        return;
    }
    QPointer<StartupTask> self(this);
    store.waitForInitialSync(initialSyncTimeoutSeconds, [self] {
        if (!self) return;
        self->dependencies_.store->repairProjectIDs();
        self->migrateDataIfNeeded();
    });
}

void StartupTask::migrateDataIfNeeded() {
    Store& store = *dependencies_.store;
    store.loadAllRelationships();
    bool storeIsEmpty = false;
    try {
        storeIsEmpty = store.fetchProjects().empty();
    } catch (const std::exception&) {
        // No wait: go on to the migration check at once.
    }
    if (!storeIsEmpty) {
        migrateIfNeeded();
        return;
    }
    // A first download may still be arriving; give it a moment, without holding the window.
    dependencies_.timer->start(emptyStoreWait, [this] {
        dependencies_.store->loadAllRelationships();
        migrateIfNeeded();
    });
}

void StartupTask::migrateIfNeeded() {
    Store& store = *dependencies_.store;
    if (!store.needsMigration()) {
        syncSecretsToSecureStorage([this] { finish(); });
        return;
    }
    if (dependencies_.setMigrating) dependencies_.setMigrating(true);
    // Let the cover paint before the migration occupies the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                dependencies_.store->migrateVariables();
            } catch (const std::exception&) {
                // Dropped: the next launch finds the same variables and tries again.
            }
            if (dependencies_.setMigrating) dependencies_.setMigrating(false);
            syncSecretsToSecureStorage([this] {
                dependencies_.store->loadAllRelationships();
                finish();
            });
        },
        Qt::QueuedConnection);
}

void StartupTask::syncSecretsToSecureStorage(std::function<void()> then) {
    Secrets* secrets = dependencies_.secrets;
    // true: the file may take the copies; false: its reset failed, so nothing is copied this time.
    dependencies_.background->run<bool>(
        this,
        [secrets] {
            try {
                if (secrets->needsReset()) secrets->resetStorage();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        [this, then = std::move(then)](bool mayCopy) mutable {
            if (!mayCopy) {
                then();
                return;
            }
            copySecrets(std::move(then));
        });
}

void StartupTask::copySecrets(std::function<void()> then) {
    std::vector<Uuid> ids;
    try {
        ids = dependencies_.store->secretVariableIDs();
    } catch (const std::exception&) {
        // Without every secret variable's id no keyring item can be told to be an orphan.
        then();
        return;
    }
    Secrets* secrets = dependencies_.secrets;
    // One job: the keyring is compared with the file only once the file has taken the keyring's copies.
    // The keychain service runs it between the application's own secret writes, never amid one.
    dependencies_.background->start(
        this,
        [secrets, ids = std::move(ids)] {
            if (!ids.empty()) {
                try {
                    secrets->migrateToSecureStorage(ids);
                } catch (const std::exception&) {
                    // Dropped: the next launch copies again.
                }
            }
            secrets->updateKeyring(ids);
        },
        std::move(then));
}

void StartupTask::finish() {
    running_ = false;
    emit finished();
}

std::vector<Uuid> StartupTask::Store::secretVariableIDs() {
    std::vector<Uuid> ids;
    for (const auto& project : fetchProjects())
        for (const auto& variable : project->variables())
            if (variable->isSecret()) ids.push_back(variable->id());
    return ids;
}

ContextStartupStore::ContextStartupStore(ModelContext& context, CloudKitSyncService& syncService)
    : context_(context), syncService_(syncService) {}

std::size_t ContextStartupStore::countProjects() { return context_.fetchCount(FetchDescriptor<Project>{}); }

std::vector<std::shared_ptr<Project>> ContextStartupStore::fetchProjects() { return context_.fetch(FetchDescriptor<Project>{}); }

void ContextStartupStore::waitForInitialSync(double timeoutSeconds, std::function<void()> done) {
    syncService_.waitForInitialSync(context_, timeoutSeconds, std::move(done));
}

void ContextStartupStore::repairProjectIDs() { CloudKitSyncService::repairProjectIDs(context_); }

void ContextStartupStore::loadAllRelationships() {
    // The context reads a project's lists when they are first asked for; reading every variable here
    // would only make start-up and memory grow with the store. Projects and environments are few.
    try {
        context_.fetch<Project>();
        context_.fetch<EnvironmentGroup>();
    } catch (const std::exception&) {
        // Best effort, as before: whoever looks next sees what is there.
    }
}

bool ContextStartupStore::needsMigration() { return VariableViewModel::needsMigration(context_); }

void ContextStartupStore::migrateVariables() { VariableViewModel::migrateVariables(context_); }

std::vector<Uuid> ContextStartupStore::secretVariableIDs() {
    // As the default does: the secret variables that some project lists (that is, linked to one).
    using Key = Variable::Key;
    std::set<Uuid> unlinked;
    for (const auto& values : context_.valuesWhere<Variable>(Key::project, std::monostate{}, {Key::id}))
        if (const auto* id = std::get_if<Uuid>(&values[0])) unlinked.insert(*id);
    std::vector<Uuid> ids;
    for (const auto& values : context_.valuesWhere<Variable>(Key::isSecret, true, {Key::id}))
        if (const auto* id = std::get_if<Uuid>(&values[0]); id != nullptr && !unlinked.contains(*id)) ids.push_back(*id);
    return ids;
}

KeychainStartupSecrets::KeychainStartupSecrets(KeychainService& keychain) : keychain_(keychain) {}

bool KeychainStartupSecrets::needsReset() { return keychain_.secureStorage().needsReset(); }

void KeychainStartupSecrets::resetStorage() { keychain_.secureStorage().resetStorage(); }

void KeychainStartupSecrets::migrateToSecureStorage(const std::vector<Uuid>& variableIds) {
    keychain_.migrateToSecureStorage(variableIds);
}

void KeychainStartupSecrets::updateKeyring(const std::vector<Uuid>& secretVariableIds) {
    keychain_.updateKeyring(secretVariableIds);
}

} // namespace tolvo::app
