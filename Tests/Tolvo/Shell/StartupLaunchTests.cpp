#include <QSignalSpy>

#include "TestDoubles/ShellEnvironment.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/MigrationOverlay.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StartupTask.hpp"

namespace tolvo::app {
namespace {

using testing::ShellEnvironment;
using testing::waitUntil;

int variableCountOfRow(TolvoApplication& app, const std::string& projectName) {
    for (const auto& row : app.window().projectList()->model()->rows())
        if (row.name == QString::fromStdString(projectName)) return row.variableCount;
    return -1;
}

// A store left by an older version: one variable linked to its project but without the project's
// identifier (counted nowhere until repaired), one without environments (which is what the
// migration check finds), and a secret whose value only the keyring holds.
TEST(StartupLaunch, RepairsAndMigratesBehindTheCoverThenCountsTheVariableAndCopiesTheSecret) {
    ShellEnvironment environment;
    Uuid secretId;
    {
        ShellEnvironment::makeFolder(environment.storePath().parent_path());
        ModelContainer container(ModelConfiguration::file(environment.storePath()));
        ModelContext& context = container.mainContext();
        auto project = Project::create("web", std::string(Project::defaultColorHex), "folder.fill");
        context.insert(project);
        EnvironmentGroup::createDefaults(project, &context);
        const Uuid dev = project->groups().front()->id();
        auto unidentified = Variable::create("UNIDENTIFIED", "x", false, std::nullopt, 0, {dev}, std::nullopt);
        unidentified->setProject(project);
        auto withoutEnvironments = Variable::create("NO_ENVIRONMENTS", "y", false, std::nullopt, 1, {dev}, project->id());
        withoutEnvironments->setProject(project);
        withoutEnvironments->setEnvironmentIDs("");
        auto secret = Variable::create("TOKEN", "s3cr3t", true, std::nullopt, 2, {dev}, project->id());
        secret->setProject(project);
        secretId = secret->id();
        context.save();
    }
    environment.keyring.plant(KeychainService::serviceName, secretId.uuidString(), "s3cr3t");
    ASSERT_FALSE(environment.secureStorage.exists(secretId));

    TolvoApplication& app = environment.start();
    EXPECT_EQ(variableCountOfRow(app, "web"), 2) << "the unidentified variable is counted nowhere yet";

    std::vector<bool> coverShownWhileMigrating;
    QObject::connect(&app.state(), &AppState::isMigratingChanged, [&](bool migrating) {
        coverShownWhileMigrating.push_back(migrating && app.window().migrationOverlay()->isVisible());
    });
    QSignalSpy finished(&app.startupTask(), &StartupTask::finished);
    app.window().show();
    ASSERT_TRUE(waitUntil([&] {
        environment.background.runAll();
        return finished.count() == 1;
    }));

    EXPECT_EQ(coverShownWhileMigrating, (std::vector<bool>{true, false})) << "shown for the migration, then closed";
    EXPECT_FALSE(app.window().migrationOverlay()->isVisible());
    EXPECT_EQ(variableCountOfRow(app, "web"), 3) << "the repaired variable now counts";
    EXPECT_TRUE(environment.secureStorage.exists(secretId)) << "the keyring's value copied into the encrypted file";
    EXPECT_EQ(environment.secureStorage.retrieve(secretId), "s3cr3t");

    // Saved: a later launch finds the identifier in the store.
    TolvoApplication& again = environment.restart();
    EXPECT_EQ(variableCountOfRow(again, "web"), 3);
}

TEST(StartupLaunch, AnEmptyStoreWaitsThreeSecondsOnTheInjectedTimerWithoutHoldingTheWindow) {
    // Outlives the application, which stops it on the way out.
    testing::FakeSingleShotTimer timer;
    ShellEnvironment environment;
    auto configuration = environment.configuration();
    configuration.startupTimer = &timer;
    bool assistantConfigured = false;
    configuration.configureAssistant = [&assistantConfigured] { assistantConfigured = true; };
    environment.app = std::make_unique<TolvoApplication>(configuration);
    environment.watchTimer->setParent(environment.app.get());
    TolvoApplication& app = *environment.app;

    QSignalSpy finished(&app.startupTask(), &StartupTask::finished);
    app.window().show();
    ASSERT_TRUE(waitUntil([&] { return timer.isActive(); }));
    EXPECT_EQ(timer.delay, std::chrono::milliseconds(3000));
    EXPECT_TRUE(app.startupTask().isRunning());
    timer.fire();
    ASSERT_TRUE(waitUntil([&] {
        environment.background.runAll();
        return finished.count() == 1;
    }));
    EXPECT_TRUE(waitUntil([&] { return assistantConfigured; }));
}

} // namespace
} // namespace tolvo::app
