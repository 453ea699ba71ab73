/*
 * Tests that when another program deletes a project, environment or variable on its own
 * connection, merging that change closes every page built on the record and returns the stack to
 * its root. One alert names what went and offers copies of anything typed and not saved.
 * deleteElsewhere commits the deletion through a second ModelContainer on the same file, and
 * environment.mergeExternalChanges brings it into the application. Alerts are answered by script:
 * scriptNextAnswer queues the button the next alert returns, and recordedAlerts keeps every alert
 * shown. A table of cases runs through one parameterised test. Other tests check that copies go
 * out one at a time, that a deletion made here stays silent and that the alert waits while the
 * application is locked.
 */
#include <functional>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorPage.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorViewModel.hpp"
#include "Tolvo/Screens/Import/ImportSheet.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorPage.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorViewModel.hpp"
#include "Tolvo/Screens/Variables/VariableEditorSheet.hpp"
#include "Tolvo/Screens/Variables/VariableEditorViewModel.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ScenePhase.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/Page.hpp"

namespace tolvo::app {
namespace {

using testing::environmentNamed;
using testing::makeProject;
using testing::ShellEnvironment;

// Which record the other program deletes.
enum class Deleted { project, environment, variable };

// The application with project "Web" (its default environments, KEY_0 plain and KEY_1 secret in
// "Development") and another program's connection to the same store.
class ClosedByDeletionTest : public ::testing::Test {
public:
    // The context exists only after start, so the project is made after it.
    void SetUp() override {
        environment.start();
        made = makeProject(environment.context(), "Web", 2, 0, 2);
        // The first group is the "Development" environment the class comment describes.
        development = made.project->groups().front();
        // KEY_0 is the secret one (every second from the first).
        environment.keychain.save("stored secret", made.variables.at(0)->id());
    }

    NavigationStack& stack() const { return *environment.app->window().navigationStack(); }
    AlertPresenter& alerts() const { return environment.app->alerts(); }

    // Pushes a route and returns the top page cast to PageType; a page of another type gives null
    // along with a recorded failure.
    template <class Route, class PageType = Page>
    PageType* push(const Route& route) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(stack().pushRoute(route));
        auto* page = qobject_cast<PageType*>(stack().topPage());
        EXPECT_NE(page, nullptr);
        return page;
    }

    // What another program (tolvo-mcp) does: deletes the record on its own connection and commits.
    void deleteElsewhere(Deleted what) {
        // A second container is a separate connection, so the application sees nothing until
        // mergeExternalChanges.
        ModelContainer other(ModelConfiguration::file(environment.storePath()));
        ModelContext& theirs = other.mainContext();
        switch (what) {
        // The fixture made only one project, so it is the first one fetched.
        case Deleted::project: theirs.remove(theirs.fetch<Project>().at(0)); break;
        // The environment is found in their copy of the project by the name of the fixture's
        // development group.
        case Deleted::environment: theirs.remove(environmentNamed(*theirs.fetch<Project>().at(0), development->name())); break;
        case Deleted::variable:
            theirs.remove(theirs.fetch<Variable>({.predicate = [](const Variable& v) { return v.key() == "KEY_0"; }}).at(0));
            break;
        }
        // Saving commits on the other connection, which makes the deletion visible to a merge.
        theirs.save();
    }

    ShellEnvironment environment;
    testing::MadeProject made;
    std::shared_ptr<EnvironmentGroup> development;
};

// One row of the table: how to reach the page, what to delete elsewhere, and the expected alert
// title, text and buttons in order.
struct ClosingCase {
    const char* name;
    // Opens the page (and what lies under it) and types into it.
    std::function<void(ClosedByDeletionTest&)> open;
    Deleted deleted;
    QString title;
    QString text;
    QStringList buttons;
};

// The parameter is an index into closingCases.
class ClosedByDeletionCases : public ClosedByDeletionTest, public ::testing::WithParamInterface<int> {};

// A function-local static, so the table is built on first use; INSTANTIATE_TEST_SUITE_P asks for
// its size while tests are being registered.
const std::vector<ClosingCase>& closingCases() {
    static const std::vector<ClosingCase> cases{
        {"VariableEditorWithTypedValueAndNotes",
         [](ClosedByDeletionTest& t) {
             auto* editor = t.push<VariableRoute, VariableEditorSheet>(
                 VariableRoute::variableEditor(t.made.project, t.development, t.made.variables.at(0)));
             // The stored secret is loaded before the typed value replaces it.
             t.environment.background.runAll(); // the stored secret arrives
             editor->viewModel().setValue("typed secret");
             editor->viewModel().setNotes("typed notes");
         },
         Deleted::variable,
         "Variable Deleted Elsewhere",
         "The variable \u201CKEY_0\u201D was deleted by another program.",
         {"Copy Typed Value", "Copy Typed Notes", "OK"}},
        {"VariableEditorUntouched",
         [](ClosedByDeletionTest& t) {
             // KEY_1 is left untouched, so the alert offers only OK.
             t.push(VariableRoute::variableEditor(t.made.project, t.development, t.made.variables.at(1)));
         },
         Deleted::project,
         "Project Deleted Elsewhere",
         "The project \u201CWeb\u201D was deleted by another program.",
         {"OK"}},
        {"NewVariableInADeletedEnvironmentUnderItsList",
         [](ClosedByDeletionTest& t) {
             // The list stays under the new-variable editor, so one deletion closes two pages with
             // a single alert.
             t.push(EnvironmentRoute::variablesList(t.made.project, t.development));
             auto* editor = t.push<VariableRoute, VariableEditorSheet>(
                 VariableRoute::variableEditor(t.made.project, t.development, nullptr));
             editor->viewModel().setKeyTyped("NEW_KEY");
         },
         Deleted::environment,
         "Environment Deleted Elsewhere",
         "The environment \u201Cdevelopment\u201D was deleted by another program.",
         {"Copy Typed Key", "OK"}},
        {"ProjectEditorWithATypedName",
         [](ClosedByDeletionTest& t) {
             auto* editor = t.push<ProjectRoute, ProjectEditorPage>(ProjectRoute::projectEditor(t.made.project));
             editor->viewModel()->setName("Web Renamed");
         },
         Deleted::project,
         "Project Deleted Elsewhere",
         "The project \u201CWeb\u201D was deleted by another program.",
         {"Copy Typed Name", "OK"}},
        {"EnvironmentEditorOfADeletedProject",
         [](ClosedByDeletionTest& t) {
             t.push(ProjectRoute::environmentsList(t.made.project));
             auto* editor = t.push<EnvironmentRoute, EnvironmentEditorPage>(
                 EnvironmentRoute::environmentEditor(t.made.project, t.development));
             editor->viewModel()->setName("Dev");
         },
         Deleted::project,
         "Project Deleted Elsewhere",
         "The project \u201CWeb\u201D was deleted by another program.",
         {"Copy Typed Name", "OK"}},
        {"ImportSheetWithPastedText",
         [](ClosedByDeletionTest& t) {
             auto* sheet = t.push<VariableRoute, ImportSheet>(VariableRoute::importVariables(t.made.project, t.development));
             sheet->viewModel()->setInputText("API_KEY=abc\n");
         },
         Deleted::environment,
         "Environment Deleted Elsewhere",
         "The environment \u201Cdevelopment\u201D was deleted by another program.",
         {"Copy Typed Text", "OK"}},
        {"ListsOfADeletedProject",
         [](ClosedByDeletionTest& t) {
             t.push(ProjectRoute::environmentsList(t.made.project));
             t.push(EnvironmentRoute::variablesList(t.made.project, t.development));
         },
         Deleted::project,
         "Project Deleted Elsewhere",
         "The project \u201CWeb\u201D was deleted by another program.",
         {"OK"}},
    };
    return cases;
}

// Every page whose record another program deleted closes and the window says which record went;
// what was typed into an editor and not saved is offered for copying.
TEST_P(ClosedByDeletionCases, ThePageClosesAndSaysWhy) {
    const ClosingCase& c = closingCases().at(static_cast<std::size_t>(GetParam()));
    SCOPED_TRACE(c.name);
    c.open(*this);
    // At least one page above the root, or there would be nothing to close.
    ASSERT_GT(stack().depth(), 1);
    deleteElsewhere(c.deleted);
    // Scripted before the merge, because the alert is shown during the merge.
    alerts().scriptNextAnswer("OK");
    ASSERT_TRUE(environment.mergeExternalChanges());
    // Every page built on the deleted record is gone, leaving only the root.
    EXPECT_EQ(stack().depth(), 1);
    ASSERT_EQ(alerts().recordedAlerts().size(), 1u) << "one alert for every page the deletion closed";
    const AlertRequest& alert = alerts().recordedAlerts().front();
    EXPECT_EQ(alert.title, c.title);
    EXPECT_EQ(alert.text, c.text);
    EXPECT_EQ(alert.buttonTexts(), c.buttons);
    // The informative text mentions "not saved" exactly when there is a copy button besides OK.
    EXPECT_EQ(alert.informativeText.contains("not saved"), c.buttons.size() > 1);
}

// Names each instance after its case.
std::string caseName(const ::testing::TestParamInfo<int>& shown) {
    return closingCases().at(static_cast<std::size_t>(shown.param)).name;
}

// Range excludes its end, giving one instance per case, 0 to size − 1.
INSTANTIATE_TEST_SUITE_P(Pages, ClosedByDeletionCases, ::testing::Range(0, static_cast<int>(closingCases().size())), caseName);

// The typed secret is copied as a secret (cleared after its delay), the notes as plain text; the alert
// comes back after each copy with what is left.
TEST_F(ClosedByDeletionTest, TypedTextIsCopiedOneTextAtATime) {
    auto* editor =
        push<VariableRoute, VariableEditorSheet>(VariableRoute::variableEditor(made.project, development, made.variables.at(0)));
    environment.background.runAll();
    editor->viewModel().setValue("typed secret");
    editor->viewModel().setNotes("typed notes");
    deleteElsewhere(Deleted::variable);

    // Two answers queued: the first copies the value and the alert returns with what is left; the
    // second copies the notes, which leaves nothing more to offer.
    alerts().scriptNextAnswer("Copy Typed Value");
    alerts().scriptNextAnswer("Copy Typed Notes");
    ASSERT_TRUE(environment.mergeExternalChanges());
    ASSERT_EQ(alerts().recordedAlerts().size(), 2u);
    EXPECT_EQ(alerts().recordedAlerts().at(1).buttonTexts(), (QStringList{"Copy Typed Notes", "OK"}));
    // The clipboard ends holding the notes, the last text copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "typed notes");
    // After the plain copy of the notes no clear is pending, even though the value copied before
    // them was a secret.
    EXPECT_FALSE(environment.app->services().clipboard->hasPendingClear()) << "the notes are no secret";
}

TEST_F(ClosedByDeletionTest, TheTypedSecretIsCopiedAsASecret) {
    auto* editor =
        push<VariableRoute, VariableEditorSheet>(VariableRoute::variableEditor(made.project, development, made.variables.at(0)));
    environment.background.runAll();
    editor->viewModel().setValue("typed secret");
    deleteElsewhere(Deleted::variable);
    alerts().scriptNextAnswer("Copy Typed Value");
    ASSERT_TRUE(environment.mergeExternalChanges());
    // The value was the only typed text, so once copied the alert does not return.
    ASSERT_EQ(alerts().recordedAlerts().size(), 1u) << "nothing left to copy: the alert does not come back";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "typed secret");
    EXPECT_TRUE(environment.app->services().clipboard->hasPendingClear());
    // Cleared now so the copied secret does not stay on the system clipboard after the test.
    environment.app->services().clipboard->clearClipboard();
}

// What the user deleted here closes its pages without a word: they know.
TEST_F(ClosedByDeletionTest, ADeletionMadeHereSaysNothing) {
    push(ProjectRoute::environmentsList(made.project));
    // Deleted and saved through the application's own context, with no merge call: the page closes
    // anyway and no alert is raised.
    environment.context().remove(made.project);
    environment.context().save();
    EXPECT_EQ(stack().depth(), 1);
    EXPECT_TRUE(alerts().recordedAlerts().empty());
}

// Security on, locking as the application goes to the background.
class ClosedWhileLockedTest : public ClosedByDeletionTest {
protected:
    void SetUp() override {
        // The settings are written before the base SetUp starts the application, so it reads them
        // at start.
        QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
        settings.setValue("security.hasLaunchedBefore", true);
        settings.setValue("security.enabled", true);
        // No check on launch, so the application starts unlocked.
        settings.setValue("security.authOnLaunch", false);
        settings.setValue("security.authOnBackground", true);
        // Locking on background with an immediate timeout means one round trip to the background
        // locks it.
        settings.setValue("security.lockTimeout", "Immediate");
        settings.sync();
        ClosedByDeletionTest::SetUp();
    }
};

// While the application is locked the alert waits: it names what the lock hides.
TEST_F(ClosedWhileLockedTest, TheAlertWaitsForTheUnlock) {
    RootWindow& window = environment.app->window();
    window.show();
    // The window must be exposed before the scene phase changes are simulated.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = environment.app->state();
    ASSERT_FALSE(state.isLocked());
    push(ProjectRoute::environmentsList(made.project));
    // Going to the background and back with an immediate timeout locks the application.
    state.handleScenePhaseChange(ScenePhase::active, ScenePhase::background);
    state.handleScenePhaseChange(ScenePhase::background, ScenePhase::active);
    ASSERT_TRUE(state.isLocked());

    deleteElsewhere(Deleted::project);
    ASSERT_TRUE(environment.mergeExternalChanges());
    EXPECT_EQ(stack().depth(), 1);
    EXPECT_TRUE(alerts().recordedAlerts().empty()) << "nothing shows over the lock";
    // Scripted before the unlock, because the deferred alert appears as the lock lifts.
    alerts().scriptNextAnswer("OK");
    environment.app->authManager().setUnlocked(true);
    ASSERT_FALSE(state.isLocked());
    ASSERT_EQ(alerts().recordedAlerts().size(), 1u);
    EXPECT_EQ(alerts().recordedAlerts().front().title, "Project Deleted Elsewhere");
}

} // namespace
} // namespace tolvo::app
