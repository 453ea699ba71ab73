#include <optional>

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include "TestDoubles/ShellEnvironment.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "Tolvo/Screens/Export/ProjectExportGenerator.hpp"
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

// Shows the window and lets the start-up work run to its end.
::testing::AssertionResult runStartup(ShellEnvironment& environment, TolvoApplication& app) {
    QSignalSpy finished(&app.startupTask(), &StartupTask::finished);
    app.window().show();
    const bool done = waitUntil([&] {
        environment.background.runAll();
        return finished.count() == 1;
    });
    return done ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the start-up work did not finish";
}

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

// The start-up steps (repair, migration check, secret copy) read the store on the GUI thread: the
// window's first picture comes before them, not after.
TEST(StartupLaunch, TheStepsBeginOnlyOnceTheWindowHasPaintedThenRunToTheirEnd) {
    ShellEnvironment environment;
    {
        ShellEnvironment::makeFolder(environment.storePath().parent_path());
        ModelContainer container(ModelConfiguration::file(environment.storePath()));
        testing::makeProject(container.mainContext(), "web", 3);
    }
    TolvoApplication& app = environment.start();

    struct FirstPaint : QObject {
        explicit FirstPaint(TolvoApplication& application) : app(application) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched == &app.window() && !runningAtFirstPaint)
                runningAtFirstPaint = app.startupTask().isRunning();
            return false;
        }
        TolvoApplication& app;
        std::optional<bool> runningAtFirstPaint;
    } firstPaint(app);
    app.window().installEventFilter(&firstPaint);
    QSignalSpy painted(&app.window(), &RootWindow::firstPainted);

    ASSERT_TRUE(runStartup(environment, app));
    ASSERT_TRUE(firstPaint.runningAtFirstPaint.has_value()) << "the window never painted";
    EXPECT_FALSE(*firstPaint.runningAtFirstPaint) << "the start-up steps ran before the first paint";
    EXPECT_EQ(painted.count(), 1);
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

// The application has a keyring; tolvo-mcp, started by an assistant without a session bus, has none.
// Both write the one encrypted file. What tolvo-mcp changes or deletes is what the application reads,
// and the application's next start leaves the keyring without the old value and the deleted one.
TEST(StartupLaunch, SecretsChangedAndDeletedByAProgramWithoutAKeyringAreWhatTheApplicationReadsAndKeeps) {
    ShellEnvironment environment;
    Uuid readBack, unread, deleted;
    {
        ShellEnvironment::makeFolder(environment.storePath().parent_path());
        // Saved by the application: the keyring and the file both hold the values.
        DataStore asTheApplication(ModelConfiguration::file(environment.storePath()), environment.keychain);
        auto project = asTheApplication.createProject("web", "folder.fill", {{"development", "hammer.fill"}});
        const auto development = asTheApplication.getEnvironment("development", *project);
        readBack = asTheApplication.setVariable("TOKEN", "old token", true, std::nullopt, {development}, *project)->id();
        // In a project the application does not read before its next start.
        auto other = asTheApplication.createProject("api", "folder.fill", {{"production", "shippingbox.fill"}});
        unread = asTheApplication
                     .setVariable("PASSWORD", "old password", true, std::nullopt,
                                  {asTheApplication.getEnvironment("production", *other)}, *other)
                     ->id();
        deleted = asTheApplication.setVariable("DOOMED", "doomed", true, std::nullopt, {development}, *project)->id();
    }
    const auto inKeyring = [&](const Uuid& id) {
        return environment.keyring.secret(KeychainService::serviceName, id.uuidString());
    };
    ASSERT_EQ(inKeyring(readBack), "old token");

    TolvoApplication& app = environment.start();
    ASSERT_TRUE(runStartup(environment, app));

    {
        platform::MemoryKeyring noKeyring;
        noKeyring.setUnavailable(true);
        SecureStorage serverFile(environment.home.path() / "container");
        KeychainService serverKeychain(noKeyring, serverFile);
        DataStore server(ModelConfiguration::file(environment.storePath()), serverKeychain);
        auto project = server.getProject("web");
        ASSERT_NE(project, nullptr);
        const auto development = server.getEnvironment("development", *project);
        server.setVariable("TOKEN", "new token", true, std::nullopt, {development}, *project);
        auto other = server.getProject("api");
        server.setVariable("PASSWORD", "new password", true, std::nullopt, {server.getEnvironment("production", *other)}, *other);
        server.deleteVariable(*server.getVariable("DOOMED", *development, *project));
    }

    // The application reads back what tolvo-mcp wrote, and no longer has what it deleted.
    environment.mergeExternalChanges();
    std::shared_ptr<Project> web;
    for (const auto& project : environment.context().fetch<Project>())
        if (project->name() == "web") web = project;
    ASSERT_NE(web, nullptr);
    const auto exported = nlohmann::json::parse(
        generateProjectExport(ProjectExportInput::snapshot(*web), ExportFormat::json, true, environment.keychain, "today").text);
    EXPECT_EQ(exported, nlohmann::json::parse(R"({"development": {"TOKEN": "new token"}})"));
    EXPECT_EQ(inKeyring(readBack), "new token") << "read, and brought up to date";

    // Until the next start, the keyring still has what the application did not read.
    EXPECT_EQ(inKeyring(unread), "old password");
    EXPECT_EQ(inKeyring(deleted), "doomed");
    TolvoApplication& again = environment.restart();
    ASSERT_TRUE(runStartup(environment, again));
    EXPECT_EQ(inKeyring(readBack), "new token");
    EXPECT_EQ(inKeyring(unread), "new password");
    EXPECT_EQ(inKeyring(deleted), std::nullopt);
    EXPECT_EQ(environment.keyring.itemCount(), 2u);
    EXPECT_FALSE(environment.secureStorage.exists(deleted));
}

} // namespace
} // namespace tolvo::app
