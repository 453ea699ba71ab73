/*
 * Tests SyncState's display text and equality, then drives CloudKitSyncService through
 * SyncServiceHarness, which has a fake account, a fake network monitor and a manual scheduler. The
 * harness records in h.states every state the service announces. Its ManualScheduler runs the
 * service's delayed steps only when a test advances time or calls runDue, so each stage can be
 * checked in between. Account changes also reach the service only through that scheduler. Further
 * tests cover the network and availability signals, the system dependencies on Linux, teardown
 * while steps are still pending, and the item count.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDoubles/SyncServiceHarness.hpp"
#include "TemporaryFolder.hpp"

using tolvo::ModelConfiguration;
using tolvo::ModelContainer;
using tolvo::Project;
using tolvo::Variable;
using tolvo::app::CloudKitSyncService;
using tolvo::app::SyncState;
using tolvo::testing::addRecords;
using tolvo::testing::SyncServiceHarness;
using namespace std::chrono_literals;

namespace {

// Shorthand that turns a C string message into the QString that SyncState::syncing takes.
SyncState syncing(double progress, const char* message) { return SyncState::syncing(progress, QString::fromUtf8(message)); }

} // namespace

// A progress of 0 or below shows no percentage. Above 0 the percentage is cut down, not rounded,
// so 0.999 shows 99%. Completed always says "items", even for 1, and a default SyncState reads as
// idle.
TEST(SyncState, DisplayTexts) {
    const struct {
        SyncState state;
        const char* text;
    } cases[] = {
        {syncing(0, "Checking iCloud..."), "Checking iCloud..."},
        {syncing(-0.5, "Checking iCloud..."), "Checking iCloud..."},
        {syncing(0.7, "Syncing 3 items..."), "Syncing 3 items... (70%)"},
        {syncing(0.05, "Downloading from iCloud..."), "Downloading from iCloud... (5%)"},
        {syncing(0.999, "Verifying 12 items..."), "Verifying 12 items... (99%)"},
        {syncing(1, "Done"), "Done (100%)"},
        {SyncState::completed(0), "Synced 0 items"},
        {SyncState::completed(1), "Synced 1 items"},
        {SyncState::completed(12345), "Synced 12345 items"},
        {SyncState::error("Something failed"), "Something failed"},
        {SyncState::idle(), "Sync ready"},
        {SyncState(), "Sync ready"},
        {SyncState::waitingForNetwork(), "Waiting for network..."},
        {SyncState::waitingForAccount(), "Sign in to iCloud to sync"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.state.displayText().toStdString(), c.text);
}

// Two states are equal only when both the case and the payload match, so completed(0) differs from
// idle, and an empty error differs from a syncing state with an empty message.
TEST(SyncState, EqualityGoesByCaseAndPayload) {
    EXPECT_EQ(syncing(0.3, "a"), syncing(0.3, "a"));
    EXPECT_NE(syncing(0.3, "a"), syncing(0.7, "a"));
    EXPECT_NE(syncing(0.3, "a"), syncing(0.3, "b"));
    EXPECT_EQ(SyncState::completed(5), SyncState::completed(5));
    EXPECT_NE(SyncState::completed(5), SyncState::completed(6));
    EXPECT_NE(SyncState::error("x"), SyncState::error("y"));
    EXPECT_NE(SyncState::completed(0), SyncState::idle());
    EXPECT_NE(SyncState::error(""), syncing(0, ""));
    EXPECT_NE(SyncState::waitingForNetwork(), SyncState::waitingForAccount());
    EXPECT_EQ(SyncState::waitingForAccount(), SyncState::waitingForAccount());
}

// Every state the service reports, driven through fakes; `expected` lists each state change it
// announced, in order, from creation on.
TEST(CloudKitSyncService, Transitions) {
    using Act = std::function<void(SyncServiceHarness&)>;
    // Each case gives whether the account is signed in at creation, the steps run after start, and
    // the states announced, in order.
    const struct {
        const char* name;
        bool signedIn;
        Act act;
        std::vector<SyncState> expected;
    } cases[] = {
        {"creation with an account stays idle", true, [](SyncServiceHarness&) {}, {}},
        {"creation without an account", false, [](SyncServiceHarness&) {}, {SyncState::waitingForAccount()}},
        {"path lost",
         true,
         [](SyncServiceHarness& h) { h.environment.network->report(false); },
         {SyncState::waitingForNetwork()}},
        {"path back leaves the state for the next operation",
         true,
         [](SyncServiceHarness& h) {
             // Getting the network back after a loss announces nothing; the state stays
             // waitingForNetwork until an operation runs.
             h.environment.network->report(false);
             h.environment.network->report(true);
         },
         {SyncState::waitingForNetwork()}},
        {"signing out while idle, then in again",
         true,
         [](SyncServiceHarness& h) {
             // Account changes reach the service only on runDue, and signing back in while waiting
             // returns it to idle.
             h.environment.account->setSignedIn(false);
             h.environment.scheduler->runDue();
             h.environment.account->setSignedIn(true);
             h.environment.scheduler->runDue();
         },
         {SyncState::waitingForAccount(), SyncState::idle()}},
        {"check and sync counts projects and variables",
         true,
         [](SyncServiceHarness& h) {
             // One project and four variables count as 5. The stages after "Checking for
             // changes..." wait on the scheduler, so advance(1s) carries them through to
             // completed.
             addRecords(h.context(), 1, 0, 4);
             h.service->checkAndSync(h.context());
             h.environment.scheduler->advance(1s);
         },
         {syncing(0, "Checking iCloud..."), syncing(0.3, "Checking for changes..."), syncing(0.7, "Syncing 5 items..."),
          SyncState::completed(5)}},
        {"an account check leaves completed alone",
         true,
         [](SyncServiceHarness& h) {
             addRecords(h.context(), 1, 0, 4);
             h.service->checkAndSync(h.context());
             h.environment.scheduler->advance(1s);
             // A fresh signed-in notice while the state is completed announces nothing.
             h.environment.account->setSignedIn(true);
             h.environment.scheduler->runDue();
         },
         {syncing(0, "Checking iCloud..."), syncing(0.3, "Checking for changes..."), syncing(0.7, "Syncing 5 items..."),
          SyncState::completed(5)}},
        {"environments alone count as nothing",
         true,
         [](SyncServiceHarness& h) {
             // Four environments on their own count as 0, because this check counts projects and
             // variables but not environments.
             addRecords(h.context(), 0, 4, 0);
             h.service->checkAndSync(h.context());
             h.environment.scheduler->advance(1s);
         },
         {syncing(0, "Checking iCloud..."), syncing(0.3, "Checking for changes..."), syncing(0.7, "Syncing 0 items..."),
          SyncState::completed(0)}},
        {"check and sync without a network counts nothing",
         true,
         [](SyncServiceHarness& h) {
             // With no network the check falls back to waitingForNetwork, and the project is never
             // counted.
             addRecords(h.context(), 1, 0, 0);
             h.environment.network->report(false);
             h.service->checkAndSync(h.context());
             h.environment.scheduler->advance(5s);
         },
         {SyncState::waitingForNetwork(), syncing(0, "Checking iCloud..."), SyncState::waitingForNetwork()}},
        {"check and sync without an account",
         false,
         [](SyncServiceHarness& h) {
             h.service->checkAndSync(h.context());
             h.environment.scheduler->advance(5s);
         },
         {SyncState::waitingForAccount(), syncing(0, "Checking iCloud..."), SyncState::waitingForAccount()}},
        {"sync now with an account is the check",
         true,
         [](SyncServiceHarness& h) {
             // When signed in, syncNow runs the same stages as checkAndSync: 1 project plus 1
             // variable gives 2.
             addRecords(h.context(), 1, 0, 1);
             h.service->syncNow(h.context());
             h.environment.scheduler->advance(1s);
         },
         {syncing(0, "Checking iCloud..."), syncing(0.3, "Checking for changes..."), syncing(0.7, "Syncing 2 items..."),
          SyncState::completed(2)}},
        {"sync now without an account runs the local count",
         false,
         [](SyncServiceHarness& h) {
             // When signed out, syncNow skips "Checking iCloud..." and goes straight to the local
             // count, even with no network: 1 project and 2 variables give 3.
             addRecords(h.context(), 1, 0, 2);
             h.environment.network->report(false);
             h.service->syncNow(h.context());
             h.environment.scheduler->advance(1s);
         },
         {SyncState::waitingForAccount(), SyncState::waitingForNetwork(), syncing(0.3, "Checking for changes..."),
          syncing(0.7, "Syncing 3 items..."), SyncState::completed(3)}},
        {"initial wait without an account returns at once",
         false,
         [](SyncServiceHarness& h) { h.service->waitForInitialSync(h.context(), 60); },
         {SyncState::waitingForAccount(), syncing(0, "Connecting to iCloud..."), SyncState::waitingForAccount()}},
        {"initial wait over a steady store",
         true,
         [](SyncServiceHarness& h) {
             // The initial wait reports totalItemCount, so the three environments count here.
             // Verifying progress steps up by 1/60 for the limit of 60, and the wait ends after
             // the third verifying step with the count still at 3.
             addRecords(h.context(), 0, 3, 0);
             h.service->waitForInitialSync(h.context(), 60);
             h.environment.scheduler->advance(10s);
         },
         {syncing(0, "Connecting to iCloud..."), syncing(0.05, "Downloading from iCloud..."),
          syncing(0, "Downloading... 3 items"), syncing(1.0 / 60, "Verifying 3 items..."),
          syncing(2.0 / 60, "Verifying 3 items..."), syncing(3.0 / 60, "Verifying 3 items..."), SyncState::completed(3)}},
        {"initial wait with a time limit of 0 over an empty store",
         true,
         [](SyncServiceHarness& h) { h.service->waitForInitialSync(h.context(), 0); },
         {syncing(0, "Connecting to iCloud..."), syncing(0.05, "Downloading from iCloud..."), SyncState::idle()}},
        {"initial wait with a time limit of 0 over a filled store",
         true,
         [](SyncServiceHarness& h) {
             // With a limit of 0 the wait ends inside the call. An empty store ends idle, not
             // completed(0). One project and one variable give totalItemCount 5 here, against 2 in
             // checkAndSync's count.
             addRecords(h.context(), 1, 0, 1);
             h.service->waitForInitialSync(h.context(), 0);
         },
         {syncing(0, "Connecting to iCloud..."), syncing(0.05, "Downloading from iCloud..."), SyncState::completed(5)}},
        {"deep sync without a network",
         true,
         [](SyncServiceHarness& h) {
             h.environment.network->report(false);
             h.service->forceDeepSync(h.context());
             h.environment.scheduler->advance(5s);
         },
         {SyncState::waitingForNetwork(), syncing(0, "Forcing deep sync..."), SyncState::waitingForNetwork()}},
        {"deep sync without an account",
         false,
         [](SyncServiceHarness& h) {
             h.service->forceDeepSync(h.context());
             h.environment.scheduler->advance(5s);
         },
         {SyncState::waitingForAccount(), syncing(0, "Forcing deep sync..."), SyncState::waitingForAccount()}},
        {"deep sync counts every record",
         true,
         [](SyncServiceHarness& h) {
             // Deep sync goes through four stages and reports totalItemCount, which comes to 18
             // for 2 projects and 10 variables.
             addRecords(h.context(), 2, 0, 10);
             h.service->forceDeepSync(h.context());
             h.environment.scheduler->advance(5s);
         },
         {syncing(0, "Forcing deep sync..."), syncing(0.2, "Saving local changes..."), syncing(0.4, "Refreshing from iCloud..."),
          syncing(0.6, "Fetching updated data..."), syncing(0.8, "Repairing relationships..."), SyncState::completed(18)}},
    };
    // Each case gets a fresh harness with sign-in set before start, so creation sees it.
    // Afterwards the current state must equal the last one announced (idle if none was), and no
    // delayed step may be left pending.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncServiceHarness h;
        h.environment.account->signedIn = c.signedIn;
        h.start();
        c.act(h);
        EXPECT_EQ(h.states, c.expected);
        const SyncState last = c.expected.empty() ? SyncState::idle() : c.expected.back();
        EXPECT_EQ(h.service->syncState(), last);
        EXPECT_EQ(h.environment.scheduler->pendingCount(), 0u);
    }
}

// When checkAndSync returns, the first two stages are already done. Each later stage waits 500 ms,
// so at 499 ms the state is unchanged and one more millisecond moves it.
TEST(CloudKitSyncService, CountingPausesHalfASecondBetweenStages) {
    SyncServiceHarness h;
    auto& service = h.start();
    bool done = false;
    service.checkAndSync(h.context(), [&] { done = true; });
    EXPECT_EQ(service.syncState(), syncing(0.3, "Checking for changes..."));
    h.environment.scheduler->advance(499ms);
    EXPECT_EQ(service.syncState(), syncing(0.3, "Checking for changes..."));
    // Records arriving during the pause are in the count.
    addRecords(h.context(), 1, 0, 0);
    // The count is taken when the pause ends, so the project added at 499 ms makes it 1 item.
    h.environment.scheduler->advance(1ms);
    EXPECT_EQ(service.syncState(), syncing(0.7, "Syncing 1 items..."));
    EXPECT_FALSE(done);
    h.environment.scheduler->advance(500ms);
    EXPECT_EQ(service.syncState(), SyncState::completed(1));
    // The completion callback runs only with the completed state, 500 ms after the count.
    EXPECT_TRUE(done);
}

TEST(CloudKitSyncService, NetworkFlagNotifiesOnlyRealChanges) {
    SyncServiceHarness h;
    auto& service = h.start();
    // Starting the service also starts its network monitor.
    EXPECT_TRUE(h.environment.network->started);
    std::vector<bool> changes;
    QObject::connect(&service, &CloudKitSyncService::isNetworkAvailableChanged, [&](bool v) { changes.push_back(v); });

    EXPECT_TRUE(service.isNetworkAvailable());
    h.environment.network->report(true);
    h.environment.network->report(false);
    h.environment.network->report(false);
    h.environment.network->report(true);
    // Only real changes are signalled: report(true) while already available and the repeated
    // report(false) announce nothing.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(service.isNetworkAvailable());
}

TEST(CloudKitSyncService, CloudSyncAvailabilityFollowsTheAccount) {
    SyncServiceHarness h;
    h.environment.account->signedIn = false;
    auto& service = h.start();
    EXPECT_FALSE(service.isCloudSyncAvailable());
    std::vector<bool> changes;
    QObject::connect(&service, &CloudKitSyncService::isCloudSyncAvailableChanged, [&](bool v) { changes.push_back(v); });

    // The flag changes on runDue, not inside setSignedIn, and the signal fires once for each real
    // change.
    h.environment.account->setSignedIn(true);
    // The change is taken in on the next turn of the GUI thread, not inside the notification.
    EXPECT_FALSE(service.isCloudSyncAvailable());
    h.environment.scheduler->runDue();
    EXPECT_TRUE(service.isCloudSyncAvailable());
    h.environment.account->setSignedIn(false);
    h.environment.scheduler->runDue();
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(CloudKitSyncService, TheLinuxServiceHasNoCloudSync) {
    tolvo::testing::ManualScheduler* scheduler = nullptr;
    // Real system dependencies, except that the scheduler is a manual one and the network is a
    // fake; the raw `scheduler` pointer stays valid because `manual` keeps the object alive.
    auto dependencies = CloudKitSyncService::systemDependencies();
    auto manual = std::make_shared<tolvo::testing::ManualScheduler>();
    scheduler = manual.get();
    dependencies.scheduler = manual;
    dependencies.network = std::make_shared<tolvo::testing::FakeNetworkMonitor>();
    CloudKitSyncService service(dependencies);
    EXPECT_EQ(service.syncState(), SyncState::idle());
    scheduler->runDue();
    EXPECT_FALSE(service.isCloudSyncAvailable());
    // The service starts idle and becomes waitingForAccount once the scheduled account check finds
    // no account.
    EXPECT_EQ(service.syncState(), SyncState::waitingForAccount());

    // "Sync Now" still counts and repairs the local store.
    ModelContainer container(ModelConfiguration::inMemory());
    addRecords(container.mainContext(), 1, 0, 1);
    const auto variable = container.mainContext().fetch<Variable>().front();
    // Emptying the variable's project ID gives syncNow something to repair. The last expectation
    // checks that it is set back to its project's id in uuidString form.
    variable->setProjectID(std::string());
    bool done = false;
    service.syncNow(container.mainContext(), [&] { done = true; });
    scheduler->advance(1s);
    EXPECT_TRUE(done);
    EXPECT_EQ(service.syncState(), SyncState::completed(2));
    EXPECT_EQ(variable->projectID(), variable->project()->id().uuidString());
}

// Destroying the service while a check and an initial wait are still scheduled cancels the network
// monitor and drops the account handler. Neither callback runs afterwards, even after 120 s.
TEST(CloudKitSyncService, PendingStepsDieWithTheService) {
    SyncServiceHarness h;
    auto& service = h.start();
    bool done = false;
    service.checkAndSync(h.context(), [&] { done = true; });
    bool waited = false;
    service.waitForInitialSync(h.context(), 60, [&] { waited = true; });
    ASSERT_GT(h.environment.scheduler->pendingCount(), 0u);
    EXPECT_TRUE(h.environment.account->hasHandler());

    h.service.reset();
    EXPECT_TRUE(h.environment.network->cancelled);
    EXPECT_FALSE(h.environment.account->hasHandler());
    h.environment.scheduler->advance(120s);
    EXPECT_FALSE(done);
    EXPECT_FALSE(waited);
}

TEST(CloudKitSyncService, TotalItemCountIncludesEnvironments) {
    SyncServiceHarness h;
    addRecords(h.context(), 0, 4, 0);
    EXPECT_EQ(CloudKitSyncService::totalItemCount(h.context()), 4);
    addRecords(h.context(), 2, 0, 10);
    // totalItemCount includes environments: 4 at first, then 4 + 2 + 6 + 10 after two projects and
    // ten variables, where the 6 come along with the two projects.
    EXPECT_EQ(CloudKitSyncService::totalItemCount(h.context()), 4 + 2 + 6 + 10);
}
