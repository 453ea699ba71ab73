/*
 * Exercises a project's environments list page through a testing::ScreenTest fixture. Each test
 * starts the app, builds a project with makeProject, which in these tests yields development,
 * preview and production at orders 0, 1 and 2, and opens the page by its route. It then drives the
 * page with search text, clicks, keys, context menus, drops and scripted alert answers. Assertions
 * read back the page's view model and list model, the route the stack pushed, and what the store
 * holds after a save or restart. A second ModelContainer on the same store file plays another
 * program, and a plain test at the end compares long-lived list models with freshly built ones.
 */
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "Answered.hpp"
#include "ScreenTestSupport.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/Screens/Environments/EnvironmentText.hpp"
#include "Tolvo/Screens/Environments/EnvironmentsListPage.hpp"
#include "Tolvo/Screens/Environments/EnvironmentsListViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"

namespace tolvo::app {
namespace {

using testing::environmentNamed;
using testing::findByName;
using testing::makeProject;

// Creates a group with a fixed symbol and false for its last flag, attaches it to the project and
// saves at once, so the store and an open page see it before the caller goes on. The order is
// stored as given, which lets tests make ties (1, like preview) or gaps (7).
std::shared_ptr<EnvironmentGroup> addEnvironment(ModelContext& context, const std::shared_ptr<Project>& project,
                                                 const std::string& name, std::int64_t order) {
    auto environment = EnvironmentGroup::create(name, "folder.fill", order, false);
    environment->setProject(project);
    context.save();
    return environment;
}

// Makes a variable with value "value" and order 0 in the given environments, stamped with the
// project's id and also linked to it, then saves. A variable listed in two or more environments is
// what a counts line reports as shared.
std::shared_ptr<Variable> addVariable(ModelContext& context, const std::shared_ptr<Project>& project, const std::string& key,
                                      const std::set<Uuid>& environments, bool secret = false) {
    auto variable = Variable::create(key, "value", secret, std::nullopt, 0, environments, project->id());
    variable->setProject(project);
    context.save();
    return variable;
}

// Helpers turn the page into plain string lists so each test compares a whole list in one
// assertion; open, start, stack, alerts and context are inherited from testing::ScreenTest.
class EnvironmentsListTest : public testing::ScreenTest {
protected:
    // Pushes the project's environments-list route and returns the page; tests assert it is
    // non-null before using it.
    EnvironmentsListPage* openList(const std::shared_ptr<Project>& project) {
        return open<EnvironmentsListPage>(ProjectRoute::environmentsList(project));
    }
    // Reads names row by row from the view model's visible rows, so the result follows the current
    // filter rather than the whole project.
    static QStringList shownNames(EnvironmentsListPage* page) {
        QStringList names;
        for (int row = 0; row < page->viewModel()->visibleRowCount(); ++row)
            names << QString::fromStdString(page->viewModel()->environmentAtVisibleRow(row)->name());
        return names;
    }
    // Reads each row's CountsTextRole text straight from the list view's model, the same model the
    // list displays.
    static QStringList countLines(EnvironmentsListPage* page) {
        QStringList lines;
        auto* model = page->listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->index(row, 0).data(EnvironmentListModel::CountsTextRole).toString();
        return lines;
    }
    // Returns the first of the three content widgets that is visible relative to the page. Tests
    // expect exactly one at a time, so comparing the result tells which state the page is in.
    // isVisibleTo lets the check work without the window being shown.
    static QWidget* shownContent(EnvironmentsListPage* page) {
        for (const char* name : {"environmentList", "emptyEnvironmentsView", "environmentSearchUnavailableView"}) {
            auto* widget = page->findChild<QWidget*>(name);
            if (widget != nullptr && widget->isVisibleTo(page)) return widget;
        }
        return nullptr;
    }
    // Emits the context-menu signal at the center of the row's rect, then finds the menu by object
    // name among the list's children. An empty result means no menu was built for that row. The
    // menu is deleted after use so the next call's findChild cannot return this stale menu.
    QStringList contextMenuOf(EnvironmentsListPage* page, int row, const char* trigger = nullptr) {
        QListView* list = page->listView();
        emit list->customContextMenuRequested(list->visualRect(list->model()->index(row, 0)).center());
        auto* menu = list->findChild<QMenu*>("rowContextMenu");
        if (menu == nullptr) return {};
        QStringList items;
        for (QAction* action : menu->actions()) items << action->text();
        // trigger must name an action of this menu, because the lookup result is used directly.
        if (trigger != nullptr) menu->findChild<QAction*>(trigger)->trigger();
        menu->close();
        delete menu;
        return items;
    }
    // Orders in the project's stored sequence; tests compare them with 0 to n-1 to check
    // renumbering.
    static QList<std::int64_t> orders(const Project& project) {
        QList<std::int64_t> result;
        for (const auto& environment : environmentsInOrder(project)) result << environment->order();
        return result;
    }
    // Names in stored order, independent of any filter on the page.
    static QStringList namesInOrder(const Project& project) {
        QStringList result;
        for (const auto& environment : environmentsInOrder(project)) result << QString::fromStdString(environment->name());
        return result;
    }
};

// Ties, a foreign project's variable and a variable without the project's identifier text show
// that rows follow stored order and counts take only this project's stamped variables.
TEST_F(EnvironmentsListTest, RowsFollowTheStoredOrderWithTheirCounts) {
    start();
    auto made = makeProject(context(), "Web App", 0);
    const auto project = made.project;
    const auto development = environmentNamed(*project, "development");
    const auto preview = environmentNamed(*project, "preview");
    const auto production = environmentNamed(*project, "production");
    auto staging = addEnvironment(context(), project, "staging", 1); // same order as preview: keeps list order
    addVariable(context(), project, "A", {development->id()});
    addVariable(context(), project, "B", {development->id(), production->id()}, true);
    addVariable(context(), project, "C", {preview->id()}, true);
    addVariable(context(), project, "D", {preview->id()}, true);
    // Counted for no row: another project's, and one without the project's identifier text.
    auto other = makeProject(context(), "Other", 0).project;
    addVariable(context(), other, "X", {development->id()});
    auto unrepaired = addVariable(context(), project, "U", {development->id()});
    // U keeps its project link but loses its identifier text, so the development line must still
    // count only A and B.
    unrepaired->setProjectID(std::string());
    context().save();

    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbarTexts(), (QStringList{"Web App", "Back", "Edit Project", "Export & Share", "Add"}));
    EXPECT_EQ(findByName<QLineEdit>(page, "environmentSearchField")->placeholderText(), "Filter environments");
    EXPECT_EQ(findByName<QLabel>(page, "environmentSectionHeader")->text(), "Environments");
    EXPECT_EQ(shownContent(page), page->listView());
    EXPECT_EQ(shownNames(page), (QStringList{"development", "preview", "staging", "production"}));
    // Worked counts: development holds A and secret B, which also sits in production, giving 2
    // variables, 1 secret, 1 shared. Preview holds secrets C and D. Staging has no variables, so
    // it gets no secret or shared part. Production holds only B.
    EXPECT_EQ(countLines(page), (QStringList{QString::fromUtf8("2 variables \u00B7 1 secret \u00B7 1 shared"),
                                             QString::fromUtf8("2 variables \u00B7 2 secrets"), "0 variables",
                                             QString::fromUtf8("1 variables \u00B7 1 secret \u00B7 1 shared")}));
    auto* model = page->listView()->model();
    // Development in row 0 is a default environment; staging in row 2 was created with false for
    // that flag.
    EXPECT_TRUE(model->index(0, 0).data(EnvironmentListModel::IsDefaultRole).toBool());
    EXPECT_FALSE(model->index(2, 0).data(EnvironmentListModel::IsDefaultRole).toBool());

    // The title follows a rename.
    project->setName("renamed");
    context().save();
    EXPECT_EQ(page->title(), "renamed");
}

// Table of counts lines. The variable count always leads; the secret and shared parts appear only
// when nonzero and are joined by middle dots. "secret" is singular only at 1, while "variables"
// stays as tabled even at 1.
TEST_F(EnvironmentsListTest, CountsLineTexts) {
    struct Case {
        int variables, secrets, shared;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, "0 variables"},
        {1, 0, 0, "1 variables"},
        {1, 1, 0, "1 variables \u00B7 1 secret"},
        {3, 2, 0, "3 variables \u00B7 2 secrets"},
        {2, 0, 1, "2 variables \u00B7 1 shared"},
        {2, 1, 1, "2 variables \u00B7 1 secret \u00B7 1 shared"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(environmentText::countsLine(test.variables, test.secrets, test.shared), QString::fromUtf8(test.text));
}

// Filtering matches names regardless of case ("PROD" finds production) and within a name ("e"
// finds development and preview, not production). Reordering and dragging are on only while the
// search text is empty.
TEST_F(EnvironmentsListTest, SearchNarrowsTheRowsAndTurnsDraggingOff) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->listView()->isReorderable());

    struct Case {
        QString search;
        QStringList expected;
    };
    const Case cases[] = {
        {"PROD", {"production"}}, {"e", {"development", "preview"}}, {"", {"development", "preview", "production"}}};
    for (const Case& test : cases) {
        page->setSearchText(test.search);
        EXPECT_EQ(shownNames(page), test.expected) << test.search.toStdString();
        EXPECT_EQ(page->listView()->isReorderable(), test.search.isEmpty());
        EXPECT_EQ(page->listView()->dragEnabled(), test.search.isEmpty());
    }

    // "zzz" matches nothing, so the search-unavailable view replaces the list and its title quotes
    // the text in curly quotes.
    page->setSearchText("zzz");
    EXPECT_EQ(shownContent(page), findByName(page, "environmentSearchUnavailableView"));
    EXPECT_EQ(findByName<QLabel>(page, "environmentSearchUnavailableTitle")->text(),
              QString::fromUtf8("No Results for \u201Czzz\u201D"));

    // While filtered, no move is made, by drag or keyboard; the orders stay.
    page->setSearchText("pr");
    // With "pr", preview and production are visible, and moveEnvironments refuses any move and
    // returns false.
    EXPECT_FALSE(page->moveEnvironments({1}, 0));
    page->listView()->setCurrentIndex(page->listView()->model()->index(1, 0));
    // Ctrl+Up on the second visible row is the keyboard move. It too must leave stored names
    // unchanged with no pending changes.
    QTest::keyClick(page->listView(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(namesInOrder(*project), (QStringList{"development", "preview", "production"}));
    EXPECT_FALSE(context().hasChanges());

    page->setSearchText("");
    EXPECT_EQ(shownContent(page), page->listView());
}

// Each input that navigates is checked by the route it leaves on top of the stack.
TEST_F(EnvironmentsListTest, RowsAndToolbarPushTheirRoutes) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    auto staging = addEnvironment(context(), project, "staging", 3);
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    const auto development = page->viewModel()->environmentAtVisibleRow(0);

    // Runs an action, captures the top page's route, then pops back to the list page if something
    // was pushed, so each check starts from the same stack. If nothing was pushed, the captured
    // route is the list page's own and the comparison fails.
    const auto pushedBy = [&](const std::function<void()>& act) {
        act();
        const QVariant route = stack().topPage()->route();
        if (stack().topPage() != page) stack().popTo(page);
        return route;
    };
    QListView* list = page->listView();
    // Row 3 is staging, since its order 3 follows production's 2; a click pushes its variables
    // list.
    EXPECT_EQ(pushedBy([&] {
                  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(3, 0)).center());
              }),
              QVariant::fromValue(EnvironmentRoute::variablesList(project, staging)));
    EXPECT_EQ(pushedBy([&] {
                  // Return on the current row opens it like a click does.
                  list->setCurrentIndex(list->model()->index(0, 0));
                  QTest::keyClick(list, Qt::Key_Return);
              }),
              QVariant::fromValue(EnvironmentRoute::variablesList(project, development)));
    EXPECT_EQ(pushedBy([&] { page->addEnvironmentAction()->trigger(); }),
              QVariant::fromValue(EnvironmentRoute::environmentEditor(project)));
    EXPECT_EQ(pushedBy([&] { page->editProjectAction()->trigger(); }), QVariant::fromValue(ProjectRoute::projectEditor(project)));
    EXPECT_EQ(pushedBy([&] { page->exportAction()->trigger(); }), QVariant::fromValue(ProjectRoute::projectExport(project)));

    // Context menus: "Ver" for a default environment, "Editar" and "Eliminar" otherwise.
    QVariant route = pushedBy([&] { EXPECT_EQ(contextMenuOf(page, 0, "viewEnvironmentAction"), QStringList{"Ver"}); });
    // The view action of a default row and the edit action of another row both push the editor
    // route with that environment; only the menu offered differs.
    EXPECT_EQ(route, QVariant::fromValue(EnvironmentRoute::environmentEditor(project, development)));
    route = pushedBy([&] { EXPECT_EQ(contextMenuOf(page, 3, "editEnvironmentAction"), (QStringList{"Editar", "Eliminar"})); });
    EXPECT_EQ(route, QVariant::fromValue(EnvironmentRoute::environmentEditor(project, staging)));
}

TEST_F(EnvironmentsListTest, AProjectWithoutEnvironmentsShowsTheEmptyState) {
    start();
    // Created directly rather than through makeProject, so the project has no environments at all.
    auto project = Project::create("bare", "#8E8E93", "folder.fill");
    context().insert(project);
    context().save();
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    auto* empty = findByName<EmptyStateView>(page, "emptyEnvironmentsView");
    EXPECT_EQ(shownContent(page), empty);
    EXPECT_EQ(empty->titleText(), "No Environments");
    EXPECT_EQ(empty->descriptionText(), "Add environments to organize your variables");
    EXPECT_EQ(empty->actionButton()->text(), "Add Environment");
    page->setSearchText("x");
    EXPECT_EQ(shownContent(page), empty) << "no environments at all is not a search without results";

    // The empty state's button pushes the same editor route as the toolbar's Add action.
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    EXPECT_EQ(stack().topPage()->route(), QVariant::fromValue(EnvironmentRoute::environmentEditor(project)));
}

// Staging holds SHARED, which is also in development, and ONLY. Deleting staging must remove ONLY,
// take staging out of SHARED, and clear ONLY's keychain entry once background work runs.
TEST_F(EnvironmentsListTest, DeletingAsksThenDeletesWithTheSameRuleAsTheEditor) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    const auto development = environmentNamed(*project, "development");
    auto staging = addEnvironment(context(), project, "staging", 3);
    auto shared = addVariable(context(), project, "SHARED", {development->id(), staging->id()}, true);
    auto only = addVariable(context(), project, "ONLY", {staging->id()}, true);
    // Stores a keychain entry under each variable's id so the test can later see which entries
    // were removed.
    for (const auto& variable : {shared, only}) environment.keychain.save("s3cret", variable->id());
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    // Before deletion, development counts SHARED as shared because staging also lists it.
    EXPECT_EQ(countLines(page).at(0), QString::fromUtf8("1 variables \u00B7 1 secret \u00B7 1 shared"));

    // A "Cancelar" answer lets the alert appear but deletes nothing; no environment stays pending
    // and four rows remain.
    alerts().scriptNextAnswer("Cancelar");
    contextMenuOf(page, 3, "deleteEnvironmentAction");
    const AlertRequest* alert = alerts().lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, QString::fromUtf8("\u00BFEliminar environment?"));
    EXPECT_EQ(
        alert->informativeText,
        QString::fromUtf8("\u00BFEliminar 'staging'? Las variables que solo existen en este environment se eliminar\u00E1n."));
    EXPECT_EQ(alert->buttonTexts(), (QStringList{"Cancelar", "Eliminar"}));
    // The second button, "Eliminar", carries the destructive role.
    EXPECT_EQ(alert->buttons[1].role, AlertButtonRole::Destructive);
    EXPECT_EQ(page->viewModel()->environmentToDelete(), nullptr);
    EXPECT_EQ(shownNames(page).size(), 4);

    // A default environment is never offered for deletion, not even by the Delete key.
    page->listView()->setCurrentIndex(page->listView()->model()->index(0, 0));
    // Delete on the default row adds no alert: the count stays at the one from the cancelled
    // request.
    QTest::keyClick(page->listView(), Qt::Key_Delete);
    EXPECT_EQ(alerts().recordedAlerts().size(), 1u);
    // answered collects the Result that deleteEnvironment hands to done; even called directly on a
    // default environment, the view model returns refused.
    EXPECT_EQ(tolvo::testing::answered<EnvironmentsListViewModel::Result>([&](auto done) {
                  page->viewModel()->deleteEnvironment(development, done);
              }).outcome,
              EnvironmentsListViewModel::Outcome::refused);

    alerts().scriptNextAnswer("Eliminar");
    // Asks, receives the scripted "Eliminar", deletes and saves, so no changes are left pending.
    page->requestDelete(staging);
    EXPECT_EQ(shownNames(page), (QStringList{"development", "preview", "production"}));
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(shared->environments(), std::set<Uuid>{development->id()});
    // ONLY, whose only environment was staging, has left the context, while SHARED keeps
    // development.
    EXPECT_EQ(only->modelContext(), nullptr);
    EXPECT_EQ(countLines(page).at(0), QString::fromUtf8("1 variables \u00B7 1 secret")) << "no longer shared";
    // The keychain entry outlives the deletion until background tasks run. Only ONLY's entry goes;
    // SHARED's stays because that variable survives.
    EXPECT_TRUE(environment.keychain.exists(only->id()));
    background.runAll();
    EXPECT_FALSE(environment.keychain.exists(only->id()));
    EXPECT_TRUE(environment.keychain.exists(shared->id()));
    EXPECT_EQ(page->viewModel()->environmentToDelete(), nullptr);
}

// Two answers are scripted: one confirms the deletion, the other dismisses the error alert that
// follows the failed save.
TEST_F(EnvironmentsListTest, AFailedDeletionIsRolledBackAndSaid) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    auto staging = addEnvironment(context(), project, "staging", 3);
    auto only = addVariable(context(), project, "ONLY", {staging->id()});
    EnvironmentsListPage* page = openList(project);
    // Armed after the setup saves, so only the deletion's save fails.
    context().failNextSave();
    alerts().scriptNextAnswer("Eliminar");
    alerts().scriptNextAnswer("OK");
    page->requestDelete(staging);
    EXPECT_EQ(alerts().lastAlert()->title, "Could Not Delete Environment");
    EXPECT_FALSE(alerts().lastAlert()->informativeText.isEmpty());
    // Four rows, ONLY still in a context and no pending changes show the in-memory deletion was
    // undone.
    EXPECT_EQ(shownNames(page).size(), 4);
    EXPECT_NE(only->modelContext(), nullptr);
    EXPECT_FALSE(context().hasChanges());
}

// Moves use drop semantics, with destination given as an index before removal. For rows {0, 2} at
// 2 on development, preview, production, staging, development and production are lifted and placed
// after preview, since one lifted row lay above index 2.
TEST_F(EnvironmentsListTest, ReorderingRenumbersEveryEnvironmentAndIsSavedAtOnce) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    addEnvironment(context(), project, "staging", 7); // orders 0, 1, 2, 7
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);

    struct Case {
        QList<int> rows;
        int destination;
        QStringList expected;
    };
    const Case cases[] = {
        {{3}, 0, {"staging", "development", "preview", "production"}},
        {{0}, 4, {"development", "preview", "production", "staging"}},
        {{0, 2}, 2, {"preview", "development", "production", "staging"}},
        {{1}, 1, {"preview", "development", "production", "staging"}}, // onto itself
    };
    for (const Case& test : cases) {
        EXPECT_TRUE(page->moveEnvironments(test.rows, test.destination));
        EXPECT_EQ(shownNames(page), test.expected);
        // Every case, including a move onto itself, renumbers all groups to 0..3, so staging's 7
        // is gone after the first move. The save is immediate, leaving nothing pending.
        EXPECT_EQ(orders(*project), (QList<std::int64_t>{0, 1, 2, 3}));
        EXPECT_FALSE(context().hasChanges());
    }
    // Row 4 does not exist among four rows. The largest valid destination is 4, the row count, as
    // the second case uses it, so 5 is refused.
    EXPECT_FALSE(page->moveEnvironments({4}, 0)) << "out of range";
    EXPECT_FALSE(page->moveEnvironments({0}, 5));

    // By keyboard: Ctrl+Down moves the current row one down.
    page->listView()->setCurrentIndex(page->listView()->model()->index(0, 0));
    // Ctrl+Down moves development below preview, and the current index follows it to row 1.
    QTest::keyClick(page->listView(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(shownNames(page), (QStringList{"development", "preview", "production", "staging"}));
    EXPECT_EQ(page->listView()->currentIndex().row(), 1);

    // Reopening from the store shows the order and numbering were persisted, not only shown.
    restart();
    project = context().fetch<Project>().at(0);
    EXPECT_EQ(namesInOrder(*project), (QStringList{"development", "preview", "production", "staging"}));
    EXPECT_EQ(orders(*project), (QList<std::int64_t>{0, 1, 2, 3}));
}

// The page keeps rows read before another program rewrites the groups. The move must renumber the
// groups the store holds at the time of the move.
TEST_F(EnvironmentsListTest, ReorderingNumbersTheEnvironmentsAsTheStoreHoldsThemNow) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    addEnvironment(context(), project, "staging", 3);
    addEnvironment(context(), project, "hotfix", 4);
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    {
        // Meanwhile tolvo-mcp deletes "staging" and adds "qa", numbered by its count (4, as "hotfix").
        ModelContainer other(ModelConfiguration::file(environment.storePath()));
        auto& theirs = other.mainContext();
        auto theirProject = theirs.fetch<Project>().at(0);
        theirs.remove(environmentNamed(*theirProject, "staging"));
        theirs.save();
        addEnvironment(theirs, theirProject, "qa", static_cast<std::int64_t>(theirProject->groups().size()));
    }

    // "development", the first row shown, dragged to the end of the list shown.
    EXPECT_TRUE(page->moveEnvironments({0}, 5));
    EXPECT_FALSE(context().hasChanges());
    restart();
    project = context().fetch<Project>().at(0);
    EXPECT_EQ(namesInOrder(*project), (QStringList{"preview", "production", "hotfix", "qa", "development"}));
    EXPECT_EQ(orders(*project), (QList<std::int64_t>{0, 1, 2, 3, 4})) << "no two environments share an order";
}

TEST_F(EnvironmentsListTest, ADropBetweenRowsMovesTheDraggedRow) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    EnvironmentsListPage* page = openList(project);
    // The window is shown and exposed so visualRect and drop points use real geometry.
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EnvironmentListView* list = page->listView();
    list->setCurrentIndex(list->model()->index(0, 0)); // "development" is dragged

    // Dropped on the lower half of the last row: after it.
    const QRect last = list->visualRect(list->model()->index(2, 0));
    // Two pixels above the last row's bottom lies in its lower half, so destinationAt yields 3,
    // after row 2.
    const QPoint point(last.center().x(), last.bottom() - 2);
    EXPECT_EQ(list->destinationAt(point), 3);
    // The model's own mime data for row 0 is accepted; a QMimeData holding only text, even the
    // same name, is refused.
    std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(0, 0)}));
    QMimeData foreign;
    foreign.setText("development");
    EXPECT_FALSE(list->dropRows(&foreign, point)) << "only the list's own rows";
    EXPECT_TRUE(list->dropRows(data.get(), point));
    EXPECT_EQ(namesInOrder(*project), (QStringList{"preview", "production", "development"}));
    EXPECT_FALSE(context().hasChanges());

    // Filtered, dragging is off and the same drop does nothing.
    page->setSearchText("p");
    EXPECT_FALSE(list->dragEnabled());
    EXPECT_FALSE(list->dropRows(data.get(), point));
    EXPECT_EQ(namesInOrder(*project), (QStringList{"preview", "production", "development"}));
}

// Moving production to the top fails on save. The alert appears, and names, orders and pending
// state all match the state before the move.
TEST_F(EnvironmentsListTest, AFailedReorderIsRolledBackAndSaid) {
    start();
    auto project = makeProject(context(), "web", 0).project;
    EnvironmentsListPage* page = openList(project);
    context().failNextSave();
    alerts().scriptNextAnswer("OK");
    EXPECT_FALSE(page->moveEnvironments({2}, 0));
    EXPECT_EQ(alerts().lastAlert()->title, "Could Not Reorder Environments");
    EXPECT_EQ(namesInOrder(*project), (QStringList{"development", "preview", "production"}));
    EXPECT_EQ(orders(*project), (QList<std::int64_t>{0, 1, 2}));
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(EnvironmentsListTest, ChangesByAnotherProgramShowAndADeletedProjectClosesItsPages) {
    start();
    window().show();
    auto project = makeProject(context(), "web", 0).project;
    EnvironmentsListPage* page = openList(project);
    ASSERT_NE(page, nullptr);
    // The export page is pushed and popped so the list is again on top before the external writes.
    stack().pushRoute(ProjectRoute::projectExport(project));
    stack().popTo(page);

    ModelContainer other(ModelConfiguration::file(environment.storePath()));
    auto& theirs = other.mainContext();
    auto theirProject = theirs.fetch<Project>().at(0);
    // An environment added through the other container appears as a fourth row once its changes
    // are merged.
    addEnvironment(theirs, theirProject, "from mcp", 3);
    mergeOtherProgramsChanges();
    EXPECT_EQ(shownNames(page).size(), 4);

    // With the editor on top, the other program deletes the project. After the merge one page
    // remains, so both the editor and the list page of that project are closed.
    stack().pushRoute(EnvironmentRoute::environmentEditor(project));
    theirs.remove(theirProject);
    theirs.save();
    mergeOtherProgramsChanges();
    EXPECT_EQ(stack().depth(), 1);
}

// The project and environment lists recount only what another program's write touched; after every
// kind of write their rows hold what models made afresh hold.
TEST(ListCountsFollowOtherProgramsTest, CountsAreThoseOfAFreshModelAfterEveryKindOfWrite) {
    // Two containers share one temporary store file: ours hosts the models kept alive through
    // every write, and theirs makes the writes.
    tolvo::testing::TemporaryFolder folder;
    const auto file = folder.path() / "default.store";
    ModelContainer ourContainer(ModelConfiguration::file(file));
    ModelContainer theirContainer(ModelConfiguration::file(file));
    ModelContext& ours = ourContainer.mainContext();
    ModelContext& theirs = theirContainer.mainContext();
    auto web = makeProject(ours, "Web", 4, 2, 2).project;
    makeProject(ours, "Api", 3, 1);
    ProjectListModel projects(ours);
    EnvironmentListModel environments(ours, web);
    // Theirs reloads here so it sees the projects ours just saved before it starts writing.
    theirs.refreshIfChangedExternally();

    // Joins each row's display text with its role text, so renames and count changes show up in
    // one comparison.
    const auto rowsOf = [](const QAbstractItemModel& model, int role) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, 0).data(Qt::DisplayRole).toString() + " " + model.index(row, 0).data(role).toString();
        return rows;
    };
    const auto project = [&](const std::string& name) {
        return theirs.fetchWhereText<Project>(Project::Key::name, name).front();
    };
    const auto variable = [&](const std::string& key, const std::string& in) {
        for (const auto& candidate : project(in)->variables())
            if (candidate->key() == key) return candidate;
        return std::shared_ptr<Variable>();
    };
    const auto environment = [&](const std::string& in, const std::string& name) { return environmentNamed(*project(in), name); };
    // The writes run in order and build on one another: KEY_1 is changed and later moved to Api,
    // preview becomes staging, and Api becomes Backend before the bulk step looks it up by that
    // name.
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"a new plain value", [&] { variable("KEY_1", "Web")->setValue("changed"); }},
        {"a new variable",
         [&] {
             auto added = Variable::create("NEW", "v", true, std::nullopt, 9, {environment("Web", "production")->id()},
                                           project("Web")->id());
             added->setProject(project("Web"));
         }},
        {"shared with another environment",
         [&] {
             variable("KEY_2", "Web")
                 ->setEnvironments({environment("Web", "development")->id(), environment("Web", "preview")->id()});
         }},
        {"made secret", [&] { variable("KEY_3", "Web")->setIsSecret(true); }},
        {"a deletion", [&] { theirs.remove(variable("KEY_0", "Web")); }},
        {"moved to another project",
         [&] {
             auto moved = variable("KEY_1", "Web");
             moved->setProject(project("Api"));
             moved->setProjectID(project("Api")->id());
         }},
        {"a write in another project", [&] { variable("KEY_0", "Api")->setValue("changed"); }},
        {"an environment renamed", [&] { environment("Web", "preview")->setName("staging"); }},
        {"a new environment",
         [&] {
             auto added = EnvironmentGroup::create("qa", "folder.fill", 7, false);
             added->setProject(project("Web"));
         }},
        {"a project renamed", [&] { project("Api")->setName("Backend"); }},
        {"more new variables in one save than the journal keeps, some shared, some secret, some elsewhere",
         [&] {
             const auto development = environment("Web", "development")->id(),
                        production = environment("Web", "production")->id();
             // One save of touchedReach + 100 variables. An i divisible by 7 goes to Backend's
             // development, by 3 also gets production, by 5 is secret. For example, i = 0 goes to
             // Backend, i = 3 to development and production, and i = 5 is a secret in development
             // only.
             for (std::size_t i = 0; i < ModelContext::touchedReach + 100; ++i) {
                 const bool elsewhere = i % 7 == 0;
                 std::set<Uuid> sets{development};
                 if (i % 3 == 0) sets.insert(production);
                 auto added = Variable::create("BULK_" + std::to_string(i), "v", i % 5 == 0, std::nullopt, 0,
                                               elsewhere ? std::set<Uuid>{environment("Backend", "development")->id()} : sets,
                                               project(elsewhere ? "Backend" : "Web")->id());
                 added->setProject(project(elsewhere ? "Backend" : "Web"));
             }
         }},
        {"as many deleted in one save",
         [&] {
             // Every BULK_ variable, in either project, is removed in a single save.
             for (const auto& gone : theirs.fetch<Variable>())
                 if (gone->key().starts_with("BULK_")) theirs.remove(gone);
         }},
    };
    // After each write, theirs saves, ours must report the external change, and models built fresh
    // over ours must match the long-lived ones row for row. SCOPED_TRACE labels any failure with
    // the write's description.
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        write();
        theirs.save();
        ASSERT_TRUE(ours.refreshIfChangedExternally());
        ProjectListModel freshProjects(ours);
        EnvironmentListModel freshEnvironments(ours, web);
        EXPECT_EQ(rowsOf(projects, ProjectListModel::CountsTextRole), rowsOf(freshProjects, ProjectListModel::CountsTextRole));
        EXPECT_EQ(rowsOf(environments, EnvironmentListModel::CountsTextRole),
                  rowsOf(freshEnvironments, EnvironmentListModel::CountsTextRole));
    }
}

} // namespace
} // namespace tolvo::app
