#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>

#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Shell/MainView.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/SettingsMenu.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/SheetDialog.hpp"
#include "Tolvo/Services/Updater.hpp"

namespace tolvo::app {
namespace {

using namespace std::chrono_literals;
using testing::findByName;
using testing::makeProject;
using testing::ShellEnvironment;

// Counts calls to checkForUpdates and reports the canCheck flag as its update ability.
class FakeUpdater final : public Updater {
public:
    bool canCheck = false;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    // Emits the change signal; setting canCheck directly, as CheckForUpdatesViewModelTest does,
    // emits nothing.
    void setCanCheck(bool value) {
        canCheck = value;
        emit canCheckForUpdatesChanged(value);
    }
};

class MainViewTest : public ::testing::Test {
protected:
    // Copies the environment's configuration and sets the updater, where nullptr means none,
    // builds the application, gives the watch timer the application as its QObject parent and runs
    // the sync tasks already due.
    TolvoApplication& start(Updater* updater = nullptr) {
        auto configuration = environment.configuration();
        configuration.updater = updater;
        environment.app = std::make_unique<TolvoApplication>(std::move(configuration));
        environment.watchTimer->setParent(environment.app.get());
        environment.sync.scheduler->runDue();
        return *environment.app;
    }

    RootWindow& window() const { return environment.app->window(); }
    MainView& mainView() const { return *window().mainView(); }
    NavigationStack& stack() const { return *window().navigationStack(); }
    SettingsMenu& menu() const { return *mainView().settingsMenu(); }
    // A separator reads "-", and a doubled ampersand reads as one, so "Security && Privacy" reads
    // "Security & Privacy".
    QStringList menuEntries() const {
        QStringList entries;
        for (QAction* action : menu().actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text().replace("&&", "&"));
        return entries;
    }
    // The toolbar as it reads: its title, then the texts of its items.
    QStringList toolbarTexts() const {
        // Actions with empty text, such as separators, are left out.
        QStringList texts{window().navigationToolbar()->titleText()};
        for (QAction* action : window().navigationToolbar()->actions())
            if (!action->text().isEmpty()) texts << action->text();
        return texts;
    }
    // Which screen a sheet's root page is: a placeholder names it, a built screen is named after it.
    static QString screenOf(Page* page) { return page != nullptr ? page->objectName() : QString(); }
    QString topScreen() const { return screenOf(stack().topPage()); }

    ShellEnvironment environment;
};

TEST_F(MainViewTest, TheSettingsMenuHasItsItemsInOrder) {
    start();
    EXPECT_EQ(menuEntries(), (QStringList{"Sync Now", "iCloud Sync Details", "-", "Security & Privacy", "MCP Server",
                                          "Send Feedback", "-", "Help & CLI Docs"}));
    // Without an updater the menu has no action with that object name.
    EXPECT_EQ(menu().findChild<QAction*>("checkForUpdatesAction"), nullptr) << "no updater, no update item";
    EXPECT_EQ(mainView().settingsAction()->text(), "Settings");
    EXPECT_EQ(mainView().settingsAction()->menu(), &menu());
    // The root page's toolbar: the "Projects" title, then "Settings" and "Add".
    EXPECT_EQ(toolbarTexts(), (QStringList{"Projects", "Settings", "Add"}));
}

TEST_F(MainViewTest, WithAnUpdaterTheUpdateItemFollowsItsFlag) {
    FakeUpdater updater;
    start(&updater);
    EXPECT_EQ(menuEntries(), (QStringList{"Sync Now", "iCloud Sync Details", "-", "Security & Privacy", "MCP Server",
                                          "Check for Updates...", "Send Feedback", "-", "Help & CLI Docs"}));
    QAction* update = menu().checkForUpdatesAction();
    ASSERT_NE(update, nullptr);
    // Disabled at first because the fake's flag starts false.
    EXPECT_FALSE(update->isEnabled());
    updater.setCanCheck(true);
    EXPECT_TRUE(update->isEnabled()) << "follows the flag without reopening the menu";
    update->trigger();
    EXPECT_EQ(updater.checks, 1);
    updater.setCanCheck(false);
    EXPECT_FALSE(update->isEnabled());
    // The application is destroyed here, while `updater`, which it was given by pointer, is still
    // alive.
    environment.app.reset();
}

TEST(CheckForUpdatesViewModelTest, StartsWithTheUpdatersCurrentFlag) {
    FakeUpdater updater;
    updater.canCheck = true;
    CheckForUpdatesViewModel model(updater);
    EXPECT_TRUE(model.canCheckForUpdates());
    model.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);
}

TEST_F(MainViewTest, TheSyncItemFollowsEverySyncState) {
    struct Case {
        SyncState state;
        QString title;
        QString symbol;
        bool enabled;
    };
    // Busy states show "Syncing..." and disable the item; the others show "Sync Now" and enable
    // it, each with its own symbol.
    const Case cases[] = {
        {SyncState::syncing(0.3, "x"), "Syncing...", "arrow.triangle.2.circlepath.icloud", false},
        {SyncState::completed(4), "Sync Now", "checkmark.icloud.fill", true},
        {SyncState::error("e"), "Sync Now", "exclamationmark.icloud", true},
        {SyncState::idle(), "Sync Now", "checkmark.icloud", true},
        {SyncState::waitingForNetwork(), "Syncing...", "wifi.slash", false},
        {SyncState::waitingForAccount(), "Syncing...", "person.crop.circle.badge.questionmark", false},
    };
    for (const Case& test : cases) {
        const auto item = SettingsMenu::syncItemFor(test.state, /*cloudSyncAvailable=*/true);
        EXPECT_EQ(item.title, test.title) << test.symbol.toStdString();
        EXPECT_EQ(item.symbol, test.symbol);
        EXPECT_EQ(!item.busy, test.enabled) << test.symbol.toStdString();
    }
    // Without cloud sync a missing account or network does not hold "Sync Now" back.
    for (const SyncState& state : {SyncState::waitingForAccount(), SyncState::waitingForNetwork()}) {
        // Without cloud sync, waiting for an account or a network neither renames nor disables the
        // item; an actual sync still marks it busy.
        EXPECT_EQ(SettingsMenu::syncItemFor(state, false).title, "Sync Now");
        EXPECT_FALSE(SettingsMenu::syncItemFor(state, false).busy);
    }
    EXPECT_TRUE(SettingsMenu::syncItemFor(SyncState::syncing(0, "x"), false).busy);

    // The live item, with a signed-in account: states come from the service.
    environment.sync.account->signedIn = true;
    start();
    auto& sync = environment.app->syncService();
    auto& context = *environment.app->services().modelContext;
    QAction* item = menu().syncNowAction();
    EXPECT_EQ(item->text(), "Sync Now");
    sync.checkAndSync(context);
    EXPECT_EQ(item->text(), "Syncing...");
    EXPECT_FALSE(item->isEnabled());
    // Advancing the scheduler by two seconds finishes the sync, and the item turns back to "Sync
    // Now".
    environment.sync.scheduler->advance(2s);
    EXPECT_EQ(sync.syncState().kind(), SyncState::Kind::completed);
    EXPECT_EQ(item->text(), "Sync Now");
    EXPECT_TRUE(item->isEnabled());
    // Losing the network sends the item back to "Syncing..." and disables it once the scheduler
    // has run.
    environment.sync.network->report(false);
    environment.sync.scheduler->runDue();
    EXPECT_EQ(item->text(), "Syncing...");
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(MainViewTest, SyncNowRunsTheLocalCountAndRepairWithoutAnAccount) {
    start();
    auto& context = *environment.app->services().modelContext;
    auto made = makeProject(context, "Web", 2);
    // Clears the first variable's project ID, so the pass has something to repair.
    made.variables[0]->setProjectID(std::string());
    context.save();
    QAction* item = menu().syncNowAction();
    ASSERT_EQ(environment.app->syncService().syncState().kind(), SyncState::Kind::waitingForAccount);
    // Even waiting for an account, the item stays enabled and runs the local pass.
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), "Sync Now");
    item->trigger();
    EXPECT_FALSE(item->isEnabled());
    environment.sync.scheduler->advance(2s);
    // The pass ends in completed(3), and the cleared ID is set back to the project's UUID string.
    EXPECT_EQ(environment.app->syncService().syncState(), SyncState::completed(3));
    EXPECT_EQ(made.variables[0]->projectID(), made.project->id().uuidString()) << "repaired";
    EXPECT_TRUE(item->isEnabled());

    // The list's refresh runs the same pass.
    mainView().refreshAction()->trigger();
    EXPECT_TRUE(environment.app->syncService().syncState().isSyncing());
    // The clock is advanced, so the pass started by the refresh finishes before the test ends.
    environment.sync.scheduler->advance(2s);
}

TEST_F(MainViewTest, EachSheetOpensAtItsSizeOnceAndAgainAfterClosing) {
    start();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const std::pair<const char*, const char*> items[] = {
        {"securityAction", "SecuritySettingsView"}, {"iCloudSyncDetailsAction", "cloudKitDebugPage"}, {"helpAction", "HelpView"},
        {"feedbackAction", "FeedbackView"},         {"mcpServerAction", "MCPSettingsView"},
    };
    for (const auto& [actionName, screen] : items) {
        menu().findChild<QAction*>(actionName)->trigger();
        SheetDialog* sheet = nullptr;
        // Finds, among all sheet kinds, the open sheet whose root page has the expected name.
        for (auto kind : {SettingsSheet::security, SettingsSheet::cloudKitDebug, SettingsSheet::help, SettingsSheet::feedback,
                          SettingsSheet::mcpSettings})
            if (auto* open = mainView().openSheet(kind))
                if (screenOf(open->navigationStack()->rootPage()) == screen) sheet = open;
        ASSERT_NE(sheet, nullptr) << screen;
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), &window());
        // Each sheet is window-modal over the main window, with a minimum of 480×400 and a
        // starting size of 560×520.
        EXPECT_EQ(sheet->minimumSize(), QSize(480, 400));
        EXPECT_EQ(sheet->size(), QSize(560, 520));

        menu().findChild<QAction*>(actionName)->trigger();
        int open = 0;
        // Counts the visible SheetDialogs among the top-level widgets; a second trigger must not
        // add one.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<SheetDialog*>(top) != nullptr && top->isVisible()) ++open;
        EXPECT_EQ(open, 1) << "asking again brings the same sheet forward";

        // "Done" (or the feedback's "Cancel") closes it; the item opens a new one.
        Page* root = sheet->navigationStack()->rootPage();
        QAction* close = root->findChild<QAction*>("doneAction");
        // The feedback sheet has no "Done", so its "Cancel" is used instead.
        if (close == nullptr) close = root->findChild<QAction*>("cancelAction");
        ASSERT_NE(close, nullptr) << screen;
        close->trigger();
        EXPECT_FALSE(sheet->isVisible());
        menu().findChild<QAction*>(actionName)->trigger();
        SheetDialog* again = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<SheetDialog*>(top); candidate != nullptr && candidate->isVisible())
                again = candidate;
        ASSERT_NE(again, nullptr) << screen;
        // A sheet closed by its own button is not reused: the next trigger opens a new one.
        EXPECT_NE(again, sheet);
        again->close();
        // Processes any pending deferred deletions, so sheets scheduled for deletion are gone
        // before the next item is counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The empty list's "Check iCloud Sync" opens the diagnostics too.
    QTest::mouseClick(findByName<QPushButton>(window().projectList(), "checkICloudSyncButton"), Qt::LeftButton);
    ASSERT_NE(mainView().openSheet(SettingsSheet::cloudKitDebug), nullptr);
    mainView().openSheet(SettingsSheet::cloudKitDebug)->close();
}

TEST_F(MainViewTest, EveryRouteReachesItsPageAndBackPops) {
    start();
    auto& context = *environment.app->services().modelContext;
    auto made = makeProject(context, "Web", 1);
    const auto project = made.project;
    const auto environmentGroup = project->groups().front();
    const auto variable = made.variables.front();

    struct Case {
        std::function<bool()> push;
        QString screen;
    };
    const Case cases[] = {
        {[&] { return stack().pushRoute(ProjectRoute::projectEditor()); }, "projectEditorPage"},
        {[&] { return stack().pushRoute(ProjectRoute::projectEditor(project)); }, "projectEditorPage"},
        {[&] { return stack().pushRoute(ProjectRoute::projectExport(project)); }, "projectExportSheet"},
        {[&] { return stack().pushRoute(ProjectRoute::environmentsList(project)); }, "environmentsListPage"},
        {[&] { return stack().pushRoute(EnvironmentRoute::variablesList(project, environmentGroup)); }, "VariablesListView"},
        {[&] { return stack().pushRoute(EnvironmentRoute::environmentEditor(project)); }, "environmentEditorPage"},
        {[&] { return stack().pushRoute(EnvironmentRoute::environmentEditor(project, environmentGroup)); },
         "environmentEditorPage"},
        {[&] { return stack().pushRoute(VariableRoute::variableEditor(project, nullptr, nullptr)); }, "VariableEditorSheet"},
        {[&] { return stack().pushRoute(VariableRoute::variableEditor(project, environmentGroup, variable)); },
         "VariableEditorSheet"},
        {[&] { return stack().pushRoute(VariableRoute::importVariables(project, environmentGroup)); }, "ImportSheet"},
        {[&] { return stack().pushRoute(VariableRoute::exportVariables(project, environmentGroup)); }, "exportSheet"},
        {[&] { return stack().pushRoute(AppRoute::security()); }, "SecuritySettingsView"},
    };
    // The project list is the root page, so the stack starts at depth 1 and each case adds one.
    int depth = 1;
    for (const Case& test : cases) {
        ASSERT_TRUE(test.push()) << test.screen.toStdString();
        EXPECT_EQ(stack().depth(), ++depth);
        EXPECT_EQ(topScreen(), test.screen);
        EXPECT_FALSE(toolbarTexts().contains("Settings")) << "root-only items are gone on a pushed page";
        // A pushed page may have an "Add" of its own, never the root's.
        EXPECT_FALSE(window().navigationToolbar()->actions().contains(mainView().addProjectAction()));
        const auto& items = stack().topPage()->toolbarItems();
        // A page whose toolbar has a Cancellation item must not also get "Back", and a page
        // without one must get it.
        const bool ownWayOut = std::any_of(
            items.begin(), items.end(), [](const ToolbarItem& item) { return item.placement == ToolbarPlacement::Cancellation; });
        EXPECT_NE(toolbarTexts().contains("Back"), ownWayOut)
            << test.screen.toStdString() << ": one way back, Back or the page's own Cancel or Done";
    }
    // Pops the last case, the security screen, leaving the variables export sheet on top.
    window().navigationStack()->backAction()->trigger();
    EXPECT_EQ(stack().depth(), depth - 1);
    EXPECT_EQ(topScreen(), "exportSheet");
    stack().popToRoot();
    // Back at the root, its own toolbar items return.
    EXPECT_EQ(toolbarTexts(), (QStringList{"Projects", "Settings", "Add"}));
}

TEST_F(MainViewTest, TheListAndTheAddButtonPushTheirRoutes) {
    start();
    auto made = makeProject(*environment.app->services().modelContext, "Web", 0);
    mainView().addProjectAction()->trigger();
    ASSERT_EQ(topScreen(), "projectEditorPage");
    // The add action pushes the project editor route with no project.
    EXPECT_EQ(stack().topPage()->route(), QVariant::fromValue(ProjectRoute::projectEditor()));
    stack().popToRoot();

    emit window().projectList()->projectChosen(made.project);
    EXPECT_EQ(stack().topPage()->route(), QVariant::fromValue(ProjectRoute::environmentsList(made.project)));
    emit window().projectList()->editProjectRequested(made.project);
    EXPECT_EQ(stack().topPage()->route(), QVariant::fromValue(ProjectRoute::projectEditor(made.project)));
    emit window().projectList()->exportProjectRequested(made.project);
    EXPECT_EQ(stack().topPage()->route(), QVariant::fromValue(ProjectRoute::projectExport(made.project)));
    // The root page plus the three routes pushed by the list's signals.
    EXPECT_EQ(stack().depth(), 4);

    // Deleting the project closes every page that shows it.
    stack().pushRoute(AppRoute::security());
    auto& context = *environment.app->services().modelContext;
    // Removing and saving the project closes every page that shows it, leaving the root page and
    // the security screen at depth 2.
    context.remove(made.project);
    context.save();
    EXPECT_EQ(stack().depth(), 2);
    EXPECT_EQ(topScreen(), "SecuritySettingsView");
}

TEST_F(MainViewTest, TheListComingOnScreenRecordsTheUsageDay) {
    start();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // Showing the window must have written the first launch date and a usage day count of 1 to
    // Tolvo.conf in the environment's home.
    QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains("AppReviewManager.firstLaunchDate"));
    EXPECT_EQ(settings.value("AppReviewManager.usageDayCount").toInt(), 1);
}

} // namespace
} // namespace tolvo::app
