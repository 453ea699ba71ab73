/*
 * Exercises the sync service's startup paths under a harness whose scheduler moves time only when
 * a test advances it, so each one-second poll of the initial-sync wait runs at a known moment. The
 * wait tests reshape the store between polls and compare the announced states, read back as
 * display text, with an expected sequence. The store tests open one file through several
 * containers, one of them acting as another program writing to it, and check that repairs and deep
 * syncs leave nothing pending and persist across a reopen. The last cases check which waiting
 * state a deep sync reports when the network or the account is missing.
 */
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDoubles/SyncServiceHarness.hpp"
#include "TemporaryFolder.hpp"

using tolvo::EnvironmentGroup;
using tolvo::ModelConfiguration;
using tolvo::ModelContainer;
using tolvo::ModelContext;
using tolvo::ModelContextChange;
using tolvo::Project;
using tolvo::Variable;
using tolvo::app::CloudKitSyncService;
using tolvo::app::SyncState;
using tolvo::testing::addRecords;
using tolvo::testing::SyncServiceHarness;
using namespace std::chrono_literals;

namespace {

// Turns recorded states into the text a user would see, so a whole sequence compares in one
// assertion.
std::vector<std::string> messages(const std::vector<SyncState>& states) {
    std::vector<std::string> result;
    for (const auto& state : states) result.push_back(state.displayText().toStdString());
    return result;
}

// Loose environments make the count go where the test wants it.
void setLooseEnvironmentCount(ModelContext& context, int count) {
    auto loose = context.fetch<EnvironmentGroup>();
    // Trims from the back of the fetched list, removing each record from the context as well, so
    // the vector and the store stay in step.
    while (static_cast<int>(loose.size()) > count) {
        context.remove(loose.back());
        loose.pop_back();
    }
    // Tops up with loose environments only, since the project and variable counts passed to
    // addRecords are zero. Example: 5 present and 12 wanted adds 7.
    if (static_cast<int>(loose.size()) < count) addRecords(context, 0, count - static_cast<int>(loose.size()), 0);
}

} // namespace

// Counts per poll are 0 at the call, then 0, 5, 12, 12, 12, 12 at each second. The count first
// reaches 12 at 3 s and the polls at 4, 5 and 6 s see it unchanged, so the callback runs once, at
// the sixth advance, and not before.
TEST(InitialSyncWait, CountsArrivingOverSeveralPollsSettleAfterThreeSteadyPolls) {
    SyncServiceHarness h;
    auto& service = h.start();
    const std::vector<int> counts{0, 0, 5, 12, 12, 12, 12};
    int finished = 0;
    setLooseEnvironmentCount(h.context(), counts[0]);
    // The first poll runs inside this call, before any time passes, and sees counts[0]; that is
    // the plain "Waiting" state in the expected list.
    service.waitForInitialSync(h.context(), 60, [&] { ++finished; });
    for (std::size_t poll = 1; poll < counts.size(); ++poll) {
        // Checked before each advance, so an early finish fails at the poll that caused it.
        EXPECT_EQ(finished, 0);
        setLooseEnvironmentCount(h.context(), counts[poll]);
        h.environment.scheduler->advance(1s);
    }
    EXPECT_EQ(finished, 1);
    // Percentages follow elapsed seconds over the 60-second limit, truncated: at 4 s, 4/60 is
    // about 0.067 and reads as 6%. The first two states are the opening stages that come before
    // any poll.
    EXPECT_EQ(messages(h.states), (std::vector<std::string>{
                                      "Connecting to iCloud...",
                                      "Downloading from iCloud... (5%)",
                                      "Waiting for iCloud...",
                                      "Waiting for iCloud... (1%)",
                                      "Downloading... 5 items (3%)",
                                      "Downloading... 12 items (5%)",
                                      "Verifying 12 items... (6%)",
                                      "Verifying 12 items... (8%)",
                                      "Verifying 12 items... (10%)",
                                      "Synced 12 items",
                                  }));
    // Finishing must cancel the remaining polls; a task left behind would keep firing after the
    // callback.
    EXPECT_EQ(h.environment.scheduler->pendingCount(), 0u);
}

// With nothing arriving the wait runs the full 60 seconds: at 59 s it is still waiting, and the
// poll at 60 s gives up, runs the callback and leaves the state idle rather than completed.
TEST(InitialSyncWait, NothingArrivingRunsToTheTimeLimitAndEndsIdle) {
    SyncServiceHarness h;
    auto& service = h.start();
    bool finished = false;
    service.waitForInitialSync(h.context(), 60, [&] { finished = true; });
    h.environment.scheduler->advance(59s);
    EXPECT_FALSE(finished);
    h.environment.scheduler->advance(1s);
    EXPECT_TRUE(finished);
    EXPECT_EQ(service.syncState(), SyncState::idle());

    // Two opening stages, one per poll at 0..54 s, then idle: from 54 s on the progress stays at
    // 0.9, and a state equal to the current one is not announced again.
    ASSERT_EQ(h.states.size(), 2u + 55u + 1u);
    // From poll 10 on the message adds a hint to check the connection; progress is poll/60 capped
    // at 0.9, so poll 30 reads 0.5.
    for (int poll = 0; poll < 55; ++poll) {
        const auto& state = h.states[2 + poll];
        SCOPED_TRACE(poll);
        EXPECT_EQ(state.message().toStdString(),
                  poll < 10 ? "Waiting for iCloud..." : "Waiting for iCloud... (check connection)");
        EXPECT_DOUBLE_EQ(state.progress(), std::min(poll / 60.0, 0.9));
    }
    // Poll 54 is the first to reach the cap, 54/60 = 0.9, and the last state announced before
    // idle.
    EXPECT_EQ(h.states[2 + 54].displayText().toStdString(), "Waiting for iCloud... (check connection) (90%)");
}

// An empty poll neither counts as steady nor restarts the run: the steady polls at 1, 3 and 4 s
// make three, so the wait ends at 4 s rather than needing three more steady polls after the gap.
TEST(InitialSyncWait, AnEmptyPollKeepsTheRunOfSteadyPolls) {
    SyncServiceHarness h;
    auto& service = h.start();
    bool finished = false;
    setLooseEnvironmentCount(h.context(), 5);
    service.waitForInitialSync(h.context(), 60, [&] { finished = true; }); // Downloading... 5
    h.environment.scheduler->advance(1s);                                  // Verifying, 1
    setLooseEnvironmentCount(h.context(), 0);
    h.environment.scheduler->advance(1s); // empty
    setLooseEnvironmentCount(h.context(), 5);
    h.environment.scheduler->advance(1s); // Verifying, 2
    EXPECT_FALSE(finished);
    h.environment.scheduler->advance(1s); // Verifying, 3
    EXPECT_TRUE(finished);
    // Completion carries the count seen on the steady polls.
    EXPECT_EQ(service.syncState(), SyncState::completed(5));
}

// Each test gets its own folder; every openStore call opens a new container over the same file, so
// one container can write what another later reads.
class StoreSyncTest : public ::testing::Test {
protected:
    std::unique_ptr<ModelContainer> openStore() const {
        return std::make_unique<ModelContainer>(ModelConfiguration::file(folder_.path() / "default.store"));
    }

    tolvo::testing::TemporaryFolder folder_;
};

// Of the three variables only LINKED has both an empty identifier and a project link, so one
// repair is made; DISAGREEING keeps its stored identifier and ORPHAN, with no project, stays
// empty.
TEST_F(StoreSyncTest, RepairFillsInMissingProjectIdentifiersAndSaves) {
    std::string projectId, otherId;
    {
        auto store = openStore();
        auto& context = store->mainContext();
        auto project = Project::create("web", "#8E8E93", "folder.fill");
        auto other = Project::create("api", "#8E8E93", "folder.fill");
        context.insert(project);
        context.insert(other);
        projectId = project->id().uuidString();
        otherId = other->id().uuidString();

        auto linked = Variable::create("LINKED", "1", false, std::nullopt, 0, {}, std::nullopt);
        // Linking alone leaves the stored project identifier empty, which is what the repair fills
        // in.
        linked->setProject(project);
        // A stored identifier is trusted even when it disagrees with the link.
        auto disagreeing = Variable::create("DISAGREEING", "2", false, std::nullopt, 1, {}, other->id());
        disagreeing->setProject(project);
        auto orphan = Variable::create("ORPHAN", "3", false, std::nullopt, 2, {}, std::nullopt);
        context.insert(orphan);
        context.save();
    }

    auto store = openStore();
    auto& context = store->mainContext();
    int saves = 0;
    // Counts only saved notifications, so the test can tell a repair that wrote from one that
    // found nothing.
    context.addChangeObserver([&](ModelContextChange change) { saves += change == ModelContextChange::saved; });
    EXPECT_EQ(CloudKitSyncService::repairProjectIDs(context), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context.hasChanges());

    // A second run finds nothing and does not save.
    EXPECT_EQ(CloudKitSyncService::repairProjectIDs(context), 0);
    EXPECT_EQ(saves, 1);
    // Closing the store before reopening makes the checks below read from the file, not from
    // objects still in memory.
    store.reset();

    auto reopened = openStore();
    std::map<std::string, std::string> projectIds;
    for (const auto& variable : reopened->mainContext().fetch<Variable>()) projectIds[variable->key()] = variable->projectID();
    EXPECT_EQ(projectIds["LINKED"], projectId);
    EXPECT_EQ(projectIds["DISAGREEING"], otherId);
    EXPECT_EQ(projectIds["ORPHAN"], "");
}

// A failed save must roll back the filled-in identifier: the call reports 0 repairs, nothing stays
// pending and the variable still reads empty, so a later run finds the same work and succeeds.
TEST_F(StoreSyncTest, RepairWhoseSaveFailsLeavesNothingPending) {
    {
        auto store = openStore();
        auto& context = store->mainContext();
        auto project = Project::create("web", "#8E8E93", "folder.fill");
        context.insert(project);
        auto linked = Variable::create("LINKED", "1", false, std::nullopt, 0, {}, std::nullopt);
        linked->setProject(project);
        context.save();
    }
    auto store = openStore();
    auto& context = store->mainContext();
    // Only one save is made to fail, which is why the second repair below can save.
    context.failNextSave();
    EXPECT_EQ(CloudKitSyncService::repairProjectIDs(context), 0);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.fetch<Variable>().front()->projectID(), "");
    // The next run succeeds.
    EXPECT_EQ(CloudKitSyncService::repairProjectIDs(context), 1);
}

// The wait starts over an empty store and the records written through a second container appear
// only after the refresh. One project, three default environments and one variable give the 5 in
// completed(5); that count is first seen at 1 s and holds through 2, 3 and 4 s, so the wait ends
// at 4 s.
TEST_F(StoreSyncTest, StartUpOverAnEmptyStoreWaitsThenRepairs) {
    auto store = openStore();
    SyncServiceHarness h;
    h.container = std::move(store);
    auto& service = h.start();
    auto& context = h.context();

    bool waited = false;
    ASSERT_EQ(context.fetchCount<Project>(), 0u);
    service.waitForInitialSync(context, 60, [&] { waited = true; });
    // Records arrive, written by another program, and are taken in.
    {
        auto writer = openStore();
        auto& other = writer->mainContext();
        auto project = Project::create("web", "#8E8E93", "folder.fill");
        other.insert(project);
        EnvironmentGroup::createDefaults(project, &other);
        auto variable = Variable::create("KEY", "v", false, std::nullopt, 0, {}, std::nullopt);
        variable->setProject(project);
        other.save();
    }
    // Takes in the commit made through the other container before the next poll counts records.
    context.refreshIfChangedExternally();
    h.environment.scheduler->advance(4s);
    ASSERT_TRUE(waited);
    EXPECT_EQ(service.syncState(), SyncState::completed(5));

    EXPECT_EQ(CloudKitSyncService::repairProjectIDs(context), 1);
    CloudKitSyncService::loadAllRelationships(context);
    const auto project = context.fetch<Project>().front();
    EXPECT_EQ(project->variables().front()->projectID(), project->id().uuidString());
}

// Deep sync saves pending records and takes in the outside project during the call, then reports
// completion exactly 2 seconds later.
TEST_F(StoreSyncTest, DeepSyncSavesTakesInOtherProgramsCommitsAndRepairs) {
    SyncServiceHarness h;
    h.container = openStore();
    auto& service = h.start();
    auto& context = h.context();
    addRecords(context, 2, 0, 10);
    const auto variable = context.fetch<Variable>().front();
    // Clearing one identifier gives the deep sync's repair step something to fill in.
    variable->setProjectID(std::string());
    {
        auto writer = openStore();
        auto project = Project::create("from tolvo-mcp", "#8E8E93", "folder.fill");
        writer->mainContext().insert(project);
        writer->mainContext().save();
    }

    std::vector<SyncState> endedIn;
    service.forceDeepSync(context, [&](const SyncState& state) { endedIn.push_back(state); });
    // Checked right after the call, before any time passes, so the save and the outside commit
    // must already have happened.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.fetchCount<Project>(), 3u);
    // One millisecond short of the delay, proving the callback waits the whole 2 s.
    h.environment.scheduler->advance(1999ms);
    EXPECT_TRUE(endedIn.empty());
    h.environment.scheduler->advance(1ms);

    // Two projects with 3 environments each give 2 * 4, plus 10 variables and the one project from
    // the other container: 19.
    EXPECT_EQ(endedIn, std::vector<SyncState>{SyncState::completed(2 * 4 + 10 + 1)});
    EXPECT_EQ(service.syncState(), SyncState::completed(19));
    EXPECT_EQ(variable->projectID(), variable->project()->id().uuidString());
    EXPECT_FALSE(context.hasChanges());
    // Both the service and the container are released before reopening, so the last checks see
    // only what reached the file.
    h.service.reset();
    h.container.reset();
    auto reopened = openStore();
    EXPECT_EQ(reopened->mainContext().fetchCount<Project>(), 3u);
    EXPECT_EQ(reopened->mainContext().fetchCount<Variable>(), 10u);
}

// Only the first save lands: 1 project, its 3 environments and 1 variable give completed(5). The
// pending project and environments fail to save and are rolled back, so they are not counted and
// nothing stays pending.
TEST_F(StoreSyncTest, DeepSyncWithAFailingSaveRollsBackAndStillCompletes) {
    SyncServiceHarness h;
    h.container = openStore();
    auto& service = h.start();
    auto& context = h.context();
    addRecords(context, 1, 0, 1);
    context.save();
    addRecords(context, 1, 0, 0); // pending: 1 project, 3 environments
    context.failNextSave();

    std::vector<SyncState> endedIn;
    service.forceDeepSync(context, [&](const SyncState& state) { endedIn.push_back(state); });
    h.environment.scheduler->advance(2s);
    EXPECT_FALSE(context.hasChanges());
    // The callback runs once even though the save failed.
    ASSERT_EQ(endedIn.size(), 1u);
    EXPECT_EQ(endedIn.front(), SyncState::completed(5));
}

// The network is checked before the account, so with both missing the state is waitingForNetwork.
// In each case the callback runs during the call, the added records stay unsaved and no timer is
// left scheduled.
TEST(DeepSync, ReportsTheStateItEndedInAndSavesNothingWhenAPreconditionIsMissing) {
    const struct {
        bool network;
        bool signedIn;
        SyncState endsIn;
    } cases[] = {
        {false, true, SyncState::waitingForNetwork()},
        {true, false, SyncState::waitingForAccount()},
        {false, false, SyncState::waitingForNetwork()},
    };
    for (const auto& c : cases) {
        SyncServiceHarness h;
        h.environment.account->signedIn = c.signedIn;
        h.start();
        h.environment.network->report(c.network);
        addRecords(h.context(), 1, 0, 0);
        std::vector<SyncState> endedIn;
        h.service->forceDeepSync(h.context(), [&](const SyncState& state) { endedIn.push_back(state); });
        EXPECT_EQ(endedIn, std::vector<SyncState>{c.endsIn});
        EXPECT_TRUE(h.context().hasChanges());
        EXPECT_EQ(h.environment.scheduler->pendingCount(), 0u);
    }
}
