/*
 * Reports the cloud sync status as a SyncState without moving any data. Network path updates and
 * account identity changes feed the two flags. Each operation walks the state through progress
 * stages and pauses between them through the scheduler. Every pause goes through after(), which
 * holds the service by QPointer, so a step queued before destruction does nothing. The counting
 * pass, the first-download poll and the deep sync all end by counting records in the model
 * context. Diagnostics fill a CloudKitDiagnostics and, when allowed and a database exists, hand it
 * to readCloudZones.
 */
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <QPointer>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/Sync/CloudDatabase.hpp"

namespace tolvo::app {

namespace {

using namespace std::chrono_literals;

// The stages the service reports, and the texts of its diagnostics.
namespace texts {
const QString checkingICloud = QStringLiteral("Checking iCloud...");
const QString checkingForChanges = QStringLiteral("Checking for changes...");
const QString syncingItems = QStringLiteral("Syncing %1 items...");
const QString connectingToICloud = QStringLiteral("Connecting to iCloud...");
const QString downloadingFromICloud = QStringLiteral("Downloading from iCloud...");
const QString waitingForICloud = QStringLiteral("Waiting for iCloud...");
const QString waitingForICloudCheckConnection = QStringLiteral("Waiting for iCloud... (check connection)");
const QString downloadingItems = QStringLiteral("Downloading... %1 items");
const QString verifyingItems = QStringLiteral("Verifying %1 items...");
const QString forcingDeepSync = QStringLiteral("Forcing deep sync...");
const QString savingLocalChanges = QStringLiteral("Saving local changes...");
const QString refreshingFromICloud = QStringLiteral("Refreshing from iCloud...");
const QString fetchingUpdatedData = QStringLiteral("Fetching updated data...");
const QString repairingRelationships = QStringLiteral("Repairing relationships...");

const QString notAvailableOnThisPlatform = QStringLiteral("iCloud is not available on this platform");
const QString directDistributionMode = QStringLiteral("CloudKit sync via SwiftData (direct distribution mode)");
} // namespace texts

// Half a second between the counting pass's stages: 0.3, then 0.7 with the count, then completed.
constexpr auto countingPause = 500ms;
constexpr auto pollInterval = 1s;
constexpr auto deepSyncPause = 2s;
// In the first-download poll, three polls in a row with the same non-zero count end the wait.
// After ten empty polls in a row the message adds the connection hint. The progress shown while
// polling stays at or below 0.9 however long the wait runs.
constexpr int steadyPollsToComplete = 3;
constexpr int emptyPollsBeforeHint = 10;
constexpr double maximumWaitProgress = 0.9;

// A fetch that throws counts as 0, so a failing record type adds nothing to a sum instead of
// breaking the pass.
template <typename Record>
std::int64_t countOf(const ModelContext& context) {
    try {
        return static_cast<std::int64_t>(context.fetchCount<Record>());
    } catch (const std::exception&) {
        return 0;
    }
}

// Completions are optional, and an empty Done is skipped.
void finish(const CloudKitSyncService::Done& done) {
    if (done) done();
}

} // namespace

const QString CloudKitSyncService::cloudKitContainerID = QStringLiteral("iCloud.com.mossgatelabs.tolvo");

// Used as the constructor's default argument. Its account is UnavailableCloudAccount, so
// hasIdentity() is false with these dependencies.
CloudKitSyncService::Dependencies CloudKitSyncService::systemDependencies() {
    return Dependencies{
        .account = std::make_shared<UnavailableCloudAccount>(),
        .network = std::make_shared<ModuleNetworkMonitor>(networkMonitorModulePath()),
        .scheduler = std::make_shared<QtMainThreadScheduler>(),
    };
}

CloudKitSyncService::CloudKitSyncService(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    // Each dependency left null is replaced by this platform's one, so the rest of the class
    // dereferences all three without checks. asksCloudDatabase is kept as given.
    if (!dependencies_.account) dependencies_.account = std::make_shared<UnavailableCloudAccount>();
    if (!dependencies_.network) dependencies_.network = std::make_shared<ModuleNetworkMonitor>(networkMonitorModulePath());
    if (!dependencies_.scheduler) dependencies_.scheduler = std::make_shared<QtMainThreadScheduler>();
    // Seeded without emitting. The scheduled check below emits only when the account later
    // differs.
    isCloudSyncAvailable_ = dependencies_.account->hasIdentity();

    QPointer<CloudKitSyncService> self(this);
    // The monitor's callback holds only a QPointer, so an update that reaches a destroyed service
    // is ignored.
    dependencies_.network->start([self](bool satisfied) {
        if (self) self->pathUpdated(satisfied);
    });
    // Deferred through the scheduler, so the first check, which may set waitingForAccount and
    // emit, runs after the constructor has returned.
    after(0ms, [this] {
        checkAccountStatus();
        registerForAccountChanges();
    });
}

// Stops both callbacks set up in the constructor: the network monitor, and the identity handler,
// which is cleared by passing an empty function.
CloudKitSyncService::~CloudKitSyncService() {
    dependencies_.network->cancel();
    dependencies_.account->setIdentityChangeHandler({});
}

void CloudKitSyncService::setSyncState(const SyncState& state) {
    // Equal states are dropped, which keeps syncStateChanged to real changes. Overlapping runs all
    // write through here, so the last write wins.
    if (state == syncState_) return;
    syncState_ = state;
    emit syncStateChanged(syncState_);
}

void CloudKitSyncService::setNetworkAvailable(bool available) {
    if (available == isNetworkAvailable_) return;
    isNetworkAvailable_ = available;
    emit isNetworkAvailableChanged(available);
}

void CloudKitSyncService::pathUpdated(bool satisfied) {
    setNetworkAvailable(satisfied);
    // A path coming back leaves the state for the next operation to write.
    if (!satisfied) setSyncState(SyncState::waitingForNetwork());
}

void CloudKitSyncService::checkAccountStatus() {
    const bool signedIn = dependencies_.account->hasIdentity();
    if (signedIn != isCloudSyncAvailable_) {
        isCloudSyncAvailable_ = signedIn;
        emit isCloudSyncAvailableChanged(signedIn);
    }
    // The state moves only between waitingForAccount and idle. A signed-in account clears
    // waitingForAccount but leaves any other state, such as completed, as it is.
    if (!signedIn)
        setSyncState(SyncState::waitingForAccount());
    else if (syncState_.kind() == SyncState::Kind::waitingForAccount)
        setSyncState(SyncState::idle());
}

void CloudKitSyncService::registerForAccountChanges() {
    QPointer<CloudKitSyncService> self(this);
    dependencies_.account->setIdentityChangeHandler([self] {
        // The check runs in a scheduled step. after() tests its own QPointer again before running
        // it, so the raw pointer captured here is used only while the service exists.
        if (self) self->after(0ms, [service = self.data()] { service->checkAccountStatus(); });
    });
}

void CloudKitSyncService::after(std::chrono::milliseconds delay, std::function<void()> step) {
    QPointer<CloudKitSyncService> self(this);
    dependencies_.scheduler->schedule(delay, [self, step = std::move(step)] {
        if (self) step();
    });
}

void CloudKitSyncService::checkAndSync(ModelContext& context, Done done) {
    // syncing(0) is written even when a precondition then fails. The network is tested before the
    // account.
    setSyncState(SyncState::syncing(0, texts::checkingICloud));
    if (!isNetworkAvailable_) {
        setSyncState(SyncState::waitingForNetwork());
        finish(done);
        return;
    }
    if (!dependencies_.account->hasIdentity()) {
        setSyncState(SyncState::waitingForAccount());
        finish(done);
        return;
    }
    performSync(context, std::move(done));
}

void CloudKitSyncService::syncNow(ModelContext& context, Done done) {
    if (dependencies_.account->hasIdentity()) {
        checkAndSync(context, std::move(done));
        return;
    }
    // Without an identity the network is not consulted. The repair runs at once and its count is
    // unused before the counting pass starts.
    repairProjectIDs(context);
    performSync(context, std::move(done));
}

void CloudKitSyncService::performSync(ModelContext& context, Done done) {
    setSyncState(SyncState::syncing(0.3, texts::checkingForChanges));
    // The context is held by reference across both pauses, so it must outlive the run. done moves
    // from step to step, so only the last step calls it.
    after(countingPause, [this, &context, done = std::move(done)]() mutable {
        // Environments are left out of this count.
        const auto items = countOf<Project>(context) + countOf<Variable>(context);
        // With 4 projects and 12 variables the label reads "Syncing 16 items..." and the run ends
        // in completed(16).
        setSyncState(SyncState::syncing(0.7, texts::syncingItems.arg(items)));
        after(countingPause, [this, items, done = std::move(done)] {
            setSyncState(SyncState::completed(items));
            finish(done);
        });
    });
}

std::int64_t CloudKitSyncService::totalItemCount(const ModelContext& context) {
    return countOf<Project>(context) + countOf<Variable>(context) + countOf<EnvironmentGroup>(context);
}

void CloudKitSyncService::waitForInitialSync(ModelContext& context, double timeoutSeconds, Done done) {
    // Read before the identity check, so the timeout counts from the call itself.
    const auto start = dependencies_.scheduler->now();
    setSyncState(SyncState::syncing(0, texts::connectingToICloud));
    if (!dependencies_.account->hasIdentity()) {
        setSyncState(SyncState::waitingForAccount());
        finish(done);
        return;
    }
    setSyncState(SyncState::syncing(0.05, texts::downloadingFromICloud));
    pollInitialSync(context, timeoutSeconds, start, 0, 0, 0, std::move(done));
}

// One poll that reschedules itself. Its counters travel as arguments rather than members, so
// overlapping waits do not share them.
void CloudKitSyncService::pollInitialSync(ModelContext& context, double timeoutSeconds,
                                          MainThreadScheduler::Clock::time_point start, std::int64_t lastCount, int steadyPolls,
                                          int emptyPolls, Done done) {
    const double elapsed = std::chrono::duration<double>(dependencies_.scheduler->now() - start).count();
    // Written as a negated comparison, so a NaN timeout ends the wait at once, as does a zero or
    // negative one. The end state takes one last count.
    if (!(elapsed < timeoutSeconds)) {
        const auto count = totalItemCount(context);
        setSyncState(count == 0 ? SyncState::idle() : SyncState::completed(count));
        finish(done);
        return;
    }

    const auto count = totalItemCount(context);
    // For example, 3 s into a 10 s wait gives 0.3, and 9.5 s gives 0.9 rather than 0.95.
    const double progress = std::min(elapsed / timeoutSeconds, maximumWaitProgress);
    if (count == 0) {
        // An empty poll keeps the run of steady polls where it stood.
        ++emptyPolls;
        setSyncState(SyncState::syncing(progress, emptyPolls <= emptyPollsBeforeHint ? texts::waitingForICloud
                                                                                     : texts::waitingForICloudCheckConnection));
    } else if (count != lastCount) {
        setSyncState(SyncState::syncing(progress, texts::downloadingItems.arg(count)));
        lastCount = count;
        steadyPolls = 0;
        emptyPolls = 0;
    } else {
        ++steadyPolls;
        setSyncState(SyncState::syncing(progress, texts::verifyingItems.arg(count)));
        emptyPolls = 0;
        if (steadyPolls >= steadyPollsToComplete) {
            setSyncState(SyncState::completed(count));
            finish(done);
            return;
        }
    }
    after(pollInterval,
          [=, this, &context] { pollInitialSync(context, timeoutSeconds, start, lastCount, steadyPolls, emptyPolls, done); });
}

// Repairs in memory first and writes once. The variable's own project link is preferred, and only
// when that is empty are the projects' variable lists searched, which also sets the link.
int CloudKitSyncService::repairProjectIDs(ModelContext& context) {
    std::vector<std::shared_ptr<Variable>> variables;
    std::vector<std::shared_ptr<Project>> projects;
    try {
        // Only these are repaired: the others stay unread.
        variables = context.fetchWhereText<Variable>(Variable::Key::projectID, std::string());
        projects = context.fetch<Project>();
    } catch (const std::exception&) {
        return 0;
    }

    int repaired = 0;
    for (const auto& variable : variables) {
        // A stored identifier is trusted, even when it disagrees with the link.
        if (!variable->projectID().empty()) continue;
        if (const auto project = variable->project()) {
            variable->setProjectID(project->id());
            ++repaired;
            continue;
        }
        // A variable listed by several projects goes to the first one in fetch order.
        for (const auto& project : projects) {
            const auto members = project->variables();
            const bool listed =
                std::any_of(members.begin(), members.end(), [&](const auto& member) { return member->id() == variable->id(); });
            if (!listed) continue;
            variable->setProjectID(project->id());
            variable->setProject(project);
            ++repaired;
            break;
        }
    }
    // With nothing repaired, no write transaction is taken.
    if (repaired == 0) return 0;
    try {
        // Never waits on the window's thread for another program's write: a repair that finds the
        // store's lock taken is left for the next launch or sync.
        const ModelContext::WriteTransaction transaction(context, ModelContext::LockWait::none);
        context.save();
    } catch (const std::exception&) {
        // Nothing half-done may wait in the context for somebody else's save.
        context.rollback();
        return 0;
    }
    return repaired;
}

void CloudKitSyncService::loadAllRelationships(ModelContext& context) {
    try {
        const auto projects = context.fetch<Project>();
        context.fetch<EnvironmentGroup>();
        context.fetch<Variable>();
        for (const auto& project : projects) {
            // The returned lists are discarded, because only reading them matters here.
            project->groups();
            project->variables();
        }
    } catch (const std::exception&) {
        // Loading is best effort: whoever looks next sees what is there.
    }
}

void CloudKitSyncService::runDiagnostics(std::function<void(CloudKitDiagnostics)> done) {
    CloudKitDiagnostics result;
    // Derived from hasIdentity() alone, so only available or noAccount is ever reported here.
    result.accountStatus = dependencies_.account->hasIdentity() ? CloudAccountStatus::available : CloudAccountStatus::noAccount;
    result.isNetworkAvailable = isNetworkAvailable_;

    // A missing database ends the run at once with an error, before the leave flag is looked at.
    // done is then called within this call.
    auto database = dependencies_.account->privateDatabase(cloudKitContainerID);
    if (!database) {
        result.canAccessPrivateDB = false;
        result.error = texts::notAvailableOnThisPlatform;
        done(std::move(result));
        return;
    }
    // Without leave no request is made: access is inferred from the identity, and the status line
    // names the mode.
    if (!dependencies_.asksCloudDatabase) {
        result.canAccessPrivateDB = dependencies_.account->hasIdentity();
        result.syncStatus = texts::directDistributionMode;
        done(std::move(result));
        return;
    }

    QPointer<CloudKitSyncService> self(this);
    // Only the hand-off is guarded. If the service is destroyed during the read, the read still
    // finishes, but done is not called.
    readCloudZones(std::move(database), std::move(result), [self, done = std::move(done)](CloudKitDiagnostics finished) {
        if (self) done(std::move(finished));
    });
}

void CloudKitSyncService::forceDeepSync(ModelContext& context, std::function<void(const SyncState& endedIn)> done) {
    // Every exit after the first stage goes through end, so the caller's done receives the state
    // last written.
    auto end = [this, done](const SyncState& state) {
        setSyncState(state);
        if (done) done(state);
    };
    setSyncState(SyncState::syncing(0, texts::forcingDeepSync));
    if (!isNetworkAvailable_) {
        end(SyncState::waitingForNetwork());
        return;
    }
    if (!dependencies_.account->hasIdentity()) {
        end(SyncState::waitingForAccount());
        return;
    }

    setSyncState(SyncState::syncing(0.2, texts::savingLocalChanges));
    try {
        // As the repairs: without waiting for another program's write.
        if (context.hasChanges()) {
            const ModelContext::WriteTransaction transaction(context, ModelContext::LockWait::none);
            context.save();
        }
    } catch (const std::exception&) {
        // The failure is swallowed. After the rollback the run carries on to the refresh and can
        // still end in completed.
        context.rollback();
    }
    setSyncState(SyncState::syncing(0.4, texts::refreshingFromICloud));
    try {
        context.refreshIfChangedExternally();
    } catch (const std::exception&) {
        // The store could not be read; the records in memory stand.
    }
    // The two stages after the pause are written one after the other in the same step. The
    // repair's count is discarded, and the final count includes environments, unlike the counting
    // pass.
    after(deepSyncPause, [this, &context, end] {
        setSyncState(SyncState::syncing(0.6, texts::fetchingUpdatedData));
        setSyncState(SyncState::syncing(0.8, texts::repairingRelationships));
        repairProjectIDs(context);
        end(SyncState::completed(totalItemCount(context)));
    });
}

} // namespace tolvo::app
