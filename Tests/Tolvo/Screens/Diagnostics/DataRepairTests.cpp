/*
 * Tests DataRepair::run on the problem fixture: the counts it returns, a single commit that rolls
 * back whole on failure, and what a second connection then reads from the file. Secrets are not
 * removed by the run itself. It returns their ids, and removeSecretsInBackground removes them only
 * when the background work runs. One test runs the repair from both screens after another
 * connection has changed a record. The last test checks that a store with no problems still saves
 * and reports zero.
 */
#include "Answered.hpp"
#include "DiagnosticsTestSupport.hpp"

#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "Tolvo/Screens/Diagnostics/CloudKitDebugViewModel.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorViewModel.hpp"
#include "Tolvo/Screens/Diagnostics/DataRepair.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"

namespace tolvo::app {
namespace {

using testing::DiagnosticsEnvironment;
using testing::ProblemFixture;

// A set, so duplicate keys collapse and the comparison ignores order.
std::set<std::string> keysIn(const ModelContext& context) {
    std::set<std::string> keys;
    for (const auto& variable : context.fetch<Variable>()) keys.insert(variable->key());
    return keys;
}

// Returns the first variable with that key, or nullptr when there is none.
std::shared_ptr<Variable> byKey(const ModelContext& context, const std::string& key) {
    for (const auto& variable : context.fetch<Variable>())
        if (variable->key() == key) return variable;
    return nullptr;
}

TEST(DataRepairTest, RepairsEachKindOfProblemInOneCommitAndRemovesSecretsOnlyAfterIt) {
    DiagnosticsEnvironment environment;
    auto f = ProblemFixture::make(environment);
    ModelContext& context = environment.context();
    const Uuid dev = f.development->id();

    const auto result = DataRepair::run(context);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.repaired, 2) << "NO_ID and NO_ID_NO_ENV";
    EXPECT_EQ(result.deleted, 3) << "NO_ENV_SECRET, NO_ID_NO_ENV and the orphan environment";
    EXPECT_FALSE(context.hasChanges());

    // What another program now reads from the file.
    auto other = environment.secondConnection();
    ModelContext& stored = other->mainContext();
    // Of the fixture's 7 keys, NO_ENV_SECRET and NO_ID_NO_ENV are gone, leaving these 5.
    EXPECT_EQ(keysIn(stored), (std::set<std::string>{"HEALTHY", "NO_ID", "HOMELESS", "NAMES_ORPHAN", "SHARED_ORPHAN"}));
    EXPECT_EQ(byKey(stored, "NO_ID")->projectID(), f.project->id().uuidString());
    EXPECT_EQ(byKey(stored, "HOMELESS")->projectID(), "") << "nothing to give it";
    EXPECT_EQ(byKey(stored, "HOMELESS")->environmentIDs(), dev.uuidString());
    EXPECT_EQ(byKey(stored, "NAMES_ORPHAN")->environmentIDs(), "") << "now shows as a problem instead of vanishing";
    EXPECT_EQ(byKey(stored, "SHARED_ORPHAN")->environmentIDs(), dev.uuidString());
    // 4 environments minus the deleted orphan.
    EXPECT_EQ(stored.fetchCount<EnvironmentGroup>(), 3u) << "the project's own environments stay";

    // Committed, and the values still there: they go only when the background work runs.
    EXPECT_EQ(result.secretsToRemove, (std::vector<Uuid>{f.noEnvSecret->id(), f.noIDNoEnv->id()}));
    QObject owner;
    // Starting from -1 tells a callback that never ran apart from one that reported 0.
    int removed = -1;
    removeSecretsInBackground(&environment.background, &environment.keychain, &owner, result.secretsToRemove,
                              [&](int count) { removed = count; });
    EXPECT_TRUE(environment.hasSecret(f.noEnvSecret->id()));
    // Both secrets are removed by a single queued job.
    EXPECT_EQ(environment.background.pending(), 1);
    environment.background.runAll();
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(environment.hasSecret(f.noEnvSecret->id()));
    EXPECT_FALSE(environment.hasSecret(f.noIDNoEnv->id()));

    // A second run has nothing left but the variable it just left without environments.
    const auto again = DataRepair::run(context);
    EXPECT_EQ(again.repaired, 0);
    EXPECT_EQ(again.deleted, 1);
    EXPECT_TRUE(again.secretsToRemove.empty()) << "a plain variable has no value to remove";
}

TEST(DataRepairTest, AFailedCommitChangesNothingAndRemovesNoSecret) {
    DiagnosticsEnvironment environment;
    auto f = ProblemFixture::make(environment);
    ModelContext& context = environment.context();

    context.failNextSave();
    const auto result = DataRepair::run(context);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.secretsToRemove.empty());
    EXPECT_FALSE(context.hasChanges()) << "rolled back, nothing waits for a later save";

    const auto other = environment.secondConnection();
    // The same checks run on the main context and on a separate connection, so neither memory nor
    // the file holds part of the repair.
    for (ModelContext* view : {&context, &other->mainContext()}) {
        EXPECT_EQ(keysIn(*view).size(), 7u);
        // The project's 3 default environments plus the orphan, none deleted.
        EXPECT_EQ(view->fetchCount<EnvironmentGroup>(), 4u);
        EXPECT_EQ(byKey(*view, "NO_ID")->projectID(), "");
        EXPECT_EQ(byKey(*view, "SHARED_ORPHAN")->environments().size(), 2u);
    }
    EXPECT_TRUE(environment.hasSecret(f.noEnvSecret->id()));
    EXPECT_TRUE(environment.hasSecret(f.noIDNoEnv->id()));
}

// Both screens' repairs run under the store's write lock after merging what other programs committed:
// a variable another program has just given an environment is not deleted (nor its secret removed) as
// one without any, however stale the screen's lists are.
TEST(DataRepairTest, BothScreensRepairTheRecordsAsAnotherProgramLastStoredThem) {
    // Each entry runs one screen's full repair and then the queued background work, so secrets are
    // removed before the checks.
    const struct {
        const char* name;
        std::function<void(DiagnosticsEnvironment&)> repair;
    } screens[] = {
        {"data-health screen",
         [](DiagnosticsEnvironment& environment) {
             CloudKitDebugViewModel screen(environment.context(), environment.syncService.get(), &environment.background,
                                           &environment.keychain, std::make_unique<testing::FakeSingleShotTimer>());
             screen.fixAllIssues();
             environment.background.runAll();
         }},
        {"data inspector",
         [](DiagnosticsEnvironment& environment) {
             DataInspectorViewModel inspector(environment.context(), &environment.background, &environment.keychain);
             // answered turns the callback into a return value; std::nullopt means the repair
             // reported no error.
             EXPECT_EQ(tolvo::testing::answered<std::optional<QString>>([&](auto done) { inspector.repairAllProblems(done); }),
                       std::nullopt);
             environment.background.runAll();
         }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        // Each screen starts from a fresh store, so the first repair cannot affect the second.
        DiagnosticsEnvironment environment;
        auto f = ProblemFixture::make(environment);
        {
            // tolvo-mcp gives NO_ENV_SECRET an environment, through its own connection.
            auto other = environment.secondConnection();
            auto& theirs = other->mainContext();
            auto variable =
                theirs.fetch<Variable>({.predicate = [](const Variable& v) { return v.key() == "NO_ENV_SECRET"; }}).at(0);
            // The main context's copy of NO_ENV_SECRET still has no environment until a merge
            // brings this change in.
            variable->setEnvironments({f.development->id()});
            theirs.save();
        }
        screen.repair(environment);

        // The repair must keep NO_ENV_SECRET, because after the merge it has development, while
        // NO_ID_NO_ENV is still deleted.
        EXPECT_FALSE(f.noEnvSecret->isDeleted());
        EXPECT_EQ(f.noEnvSecret->environments(), (std::set<Uuid>{f.development->id()}));
        EXPECT_TRUE(environment.hasSecret(f.noEnvSecret->id())) << "its secret stays";
        EXPECT_TRUE(f.noIDNoEnv->isDeleted()) << "still without environments: deleted";
        EXPECT_FALSE(environment.hasSecret(f.noIDNoEnv->id()));
        EXPECT_EQ(keysIn(environment.secondConnection()->mainContext()).count("NO_ENV_SECRET"), 1u);
    }
}

TEST(DataRepairTest, NothingToRepairStillSavesAndCountsZero) {
    DiagnosticsEnvironment environment;
    ModelContext& context = environment.context();
    // A single project with its default environments and no variables gives the repair nothing to
    // change.
    auto project = Project::create("Clean", "#000000", "folder.fill");
    context.insert(project);
    EnvironmentGroup::createDefaults(project, &context);
    context.save();

    const auto result = DataRepair::run(context);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.repaired, 0);
    EXPECT_EQ(result.deleted, 0);
}

} // namespace
} // namespace tolvo::app
