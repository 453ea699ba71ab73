#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "Tolvo/Services/Sync/CloudAccount.hpp"
#include "Tolvo/Services/Sync/CloudKitDiagnostics.hpp"
#include "Tolvo/Services/MainThreadScheduler.hpp"
#include "Tolvo/Services/Sync/NetworkMonitor.hpp"
#include "Tolvo/Services/Sync/SyncState.hpp"

namespace tolvo {
class ModelContext;
}

namespace tolvo::app {

// The application's one source of the cloud sync status. It watches the two preconditions of
// cloud mirroring (a usable network path, a signed-in cloud identity), counts the records of the
// store and reports the outcome as a SyncState; it moves no data. It also carries the start-up
// support (the wait for a first download, the project-identifier repair, the loading of the
// relationships), the diagnostics and the deep sync.
//
// GUI thread only. The operations that pause take a completion, called on the GUI thread when they
// end (possibly before they return, when they end at once). Their model context must outlive the
// run. Overlapping runs are allowed: each writes the state as it goes and the last write wins.
// Pending steps hold the service weakly: once it is destroyed they do nothing, and their
// completion is not called.
class CloudKitSyncService : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    static const QString cloudKitContainerID; // "iCloud.com.mossgatelabs.tolvo"

    struct Dependencies {
        std::shared_ptr<CloudAccount> account;
        std::shared_ptr<NetworkMonitor> network;
        std::shared_ptr<MainThreadScheduler> scheduler;
        // Whether the diagnostics may ask the private cloud database for its zones; without leave
        // they report only the account ("direct distribution mode"). There is no cloud database on
        // this platform, so the application never asks; the diagnostics' tests do, through a fake.
        bool asksCloudDatabase = false;
    };
    // This platform's: UnavailableCloudAccount, ModuleNetworkMonitor, QtMainThreadScheduler, and no
    // leave to ask a cloud database.
    static Dependencies systemDependencies();

    // Starts in `idle` with the network taken as available, starts the network monitoring, and
    // schedules the first account check (which then follows the account's changes).
    explicit CloudKitSyncService(Dependencies dependencies = systemDependencies(), QObject* parent = nullptr);
    ~CloudKitSyncService() override;

    const SyncState& syncState() const { return syncState_; }
    bool isNetworkAvailable() const { return isNetworkAvailable_; }
    // Whether cloud sync can run at all: a cloud identity is signed in. Never on this platform;
    // while it is false the sync indicator stays hidden and "Sync Now" runs syncNow()'s local pass.
    bool isCloudSyncAvailable() const { return isCloudSyncAvailable_; }

    // The check: "Checking iCloud...", then waitingForNetwork without a network path,
    // waitingForAccount without an identity, otherwise the counting pass ("Checking for
    // changes...", "Syncing <n> items...", completed(n) with n = projects + variables), half a
    // second apart.
    void checkAndSync(ModelContext& context, Done done = {});
    // What "Sync Now" and the list's refresh run: with a cloud identity exactly checkAndSync();
    // without one (always on this platform) the local pass: repairProjectIDs(), then the counting
    // pass, ending in completed(n) whatever the network does.
    void syncNow(ModelContext& context, Done done = {});

    // Projects + variables + environments; a count that fails is 0.
    static std::int64_t totalItemCount(const ModelContext& context);

    // Waits for the records of a first download: "Connecting to iCloud...", then at once
    // waitingForAccount without an identity; otherwise polls totalItemCount() once a second until
    // the count has held steady for three polls (completed(n)) or `timeoutSeconds` has passed
    // (completed(n), or idle for an empty store).
    void waitForInitialSync(ModelContext& context, double timeoutSeconds, Done done = {});

    // Gives every variable whose project identifier is empty the id of its project and saves when
    // it changed any. Returns how many it changed; 0 when a fetch fails, and 0 when the save fails
    // (the context is then rolled back). Leaves the state alone.
    static int repairProjectIDs(ModelContext& context);
    // Fetches every project, environment and variable and reads each project's lists. Changes
    // nothing; a failure ends it silently.
    static void loadAllRelationships(ModelContext& context);

    // Looks at the account, the network and the private cloud database. Never touches the state.
    // On this platform there is no cloud service: the result says "iCloud is not available on
    // this platform" (as its error) without any request.
    void runDiagnostics(std::function<void(CloudKitDiagnostics)> done);

    // "Forcing deep sync...", then waitingForNetwork or waitingForAccount when a precondition is
    // missing; otherwise saves the context (rolling it back when that fails), takes in what other
    // programs committed to the store, pauses two seconds, repairs the project identifiers and
    // ends in completed(totalItemCount()). `done` receives the state the deep sync ended in.
    void forceDeepSync(ModelContext& context, std::function<void(const SyncState& endedIn)> done = {});

signals:
    // Emitted only for a real change.
    void syncStateChanged(const tolvo::app::SyncState& syncState);
    void isNetworkAvailableChanged(bool isNetworkAvailable);
    void isCloudSyncAvailableChanged(bool isCloudSyncAvailable);

private:
    void setSyncState(const SyncState& state);
    void setNetworkAvailable(bool available);
    void pathUpdated(bool satisfied);
    void checkAccountStatus();
    void registerForAccountChanges();
    void performSync(ModelContext& context, Done done);
    void pollInitialSync(ModelContext& context, double timeoutSeconds, MainThreadScheduler::Clock::time_point start,
                         std::int64_t lastCount, int steadyPolls, int emptyPolls, Done done);
    // Runs `step` after `delay` unless the service is gone by then.
    void after(std::chrono::milliseconds delay, std::function<void()> step);

    Dependencies dependencies_;
    SyncState syncState_;
    bool isNetworkAvailable_ = true;
    bool isCloudSyncAvailable_ = false;
};

} // namespace tolvo::app
