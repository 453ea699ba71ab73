/*
 * Tests for the project list page inside a full application built by ShellEnvironment. They cover
 * which content view shows (the list, the empty-store view or the no-results view), the
 * newest-first order and count texts, and search by name. They also cover the signals raised by
 * row clicks and the context menu, and the Spanish delete confirmation with its background
 * keychain cleanup. The remaining tests look at merges of writes from another connection, keeping
 * the selection, and keyboard paging and deletion. The fixture reaches every widget through
 * environment.app, so each test calls environment.start() before using page(). Deletions are
 * answered with scripted alert replies, and background work runs only when a test calls runAll().
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Screens/Projects/ProjectListViewModel.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;
using testing::makeProject;
using testing::ShellEnvironment;

class ProjectListTest : public ::testing::Test {
protected:
    // Valid only after environment.start() has built the application.
    ProjectListPage& page() const { return *environment.app->window().projectList(); }
    RootWindow& window() const { return environment.app->window(); }
    AlertPresenter& alerts() const { return environment.app->alerts(); }

    // Reads the visible rows in display order, so projects hidden by the filter are left out.
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < page().visibleRowCount(); ++row)
            names << QString::fromStdString(page().projectAtRow(row)->name());
        return names;
    }
    // Returns the first of the three content views that is visible inside the page, or nullptr if
    // none is.
    QWidget* shownContent() const {
        for (const char* name : {"projectList", "emptyProjectsView", "searchUnavailableView"}) {
            auto* widget = page().findChild<QWidget*>(name);
            if (widget != nullptr && widget->isVisibleTo(&page())) return widget;
        }
        return nullptr;
    }

    ShellEnvironment environment;
};

TEST_F(ProjectListTest, AnEmptyStoreShowsTheNoProjectsViewWithItsTextsAndButtons) {
    environment.start();
    window().show();
    EXPECT_EQ(window().windowTitle(), "Projects");
    // The window opens at 700 by 600.
    EXPECT_EQ(window().size(), QSize(700, 600));

    auto* empty = findByName(&page(), "emptyProjectsView");
    ASSERT_EQ(shownContent(), empty);
    EXPECT_EQ(findByName<QLabel>(empty, "emptyProjectsTitle")->text(), "No Projects");
    EXPECT_EQ(findByName<QLabel>(empty, "emptyProjectsMessage")->text(), "Create your first project or check iCloud sync");
    auto* newProject = findByName<QPushButton>(empty, "newProjectButton");
    auto* checkSync = findByName<QPushButton>(empty, "checkICloudSyncButton");
    EXPECT_EQ(newProject->text(), "New Project");
    EXPECT_EQ(checkSync->text(), "Check iCloud Sync");
    EXPECT_EQ(findByName<QLineEdit>(&page(), "projectSearchField")->placeholderText(), "Filter projects");

    // The spies record the page's requests; the buttons only emit signals and do not act on the
    // store.
    QSignalSpy newRequests(&page(), &ProjectListPage::newProjectRequested);
    QSignalSpy syncRequests(&page(), &ProjectListPage::syncDetailsRequested);
    QTest::mouseClick(newProject, Qt::LeftButton);
    QTest::mouseClick(checkSync, Qt::LeftButton);
    EXPECT_EQ(newRequests.count(), 1);
    EXPECT_EQ(syncRequests.count(), 1);
    EXPECT_EQ(environment.context().fetchCount<Project>(), 0u) << "asking for a new project creates no record";

    // A search text does not replace the empty store's view with "no results".
    page().setSearchText("web");
    EXPECT_EQ(shownContent(), empty);
}

TEST_F(ProjectListTest, ProjectsShowNewestFirstWithTheirCounts) {
    environment.start();
    auto& context = environment.context();
    // The last argument orders creation: a smaller number is newer, so Newest (10) comes before
    // Oldest (30).
    makeProject(context, "Oldest", 0, 30);
    auto middle = makeProject(context, "Middle", 1, 20);
    makeProject(context, "Newest", 3, 10);
    // A variable counts for the project its identifier names, whatever its link; one without an
    // identifier counts nowhere.
    auto stray = Variable::create("STRAY", "v", false, std::nullopt, 9, {}, middle.project->id());
    context.insert(stray);
    auto unrepaired = Variable::create("UNREPAIRED", "v", false, std::nullopt, 10, {}, std::nullopt);
    // Linked through setProject but without an identifier, so it counts nowhere.
    unrepaired->setProject(middle.project);
    // Leaves Middle a single group, which brings out the singular "1 environment".
    middle.project->setGroups({middle.project->groups().front()});
    context.save();

    ASSERT_EQ(shownContent(), findByName(&page(), "projectList"));
    EXPECT_EQ(findByName<QLabel>(&page(), "projectSectionHeader")->text(), "My Projects");
    EXPECT_EQ(shownNames(), (QStringList{"Newest", "Middle", "Oldest"}));
    const QStringList counts = [&] {
        QStringList texts;
        for (int row = 0; row < page().model()->rowCount(); ++row)
            texts << page().model()->index(row).data(ProjectListModel::CountsTextRole).toString();
        return texts;
    }();
    // Middle shows 2 variables: its own one plus the stray.
    EXPECT_EQ(counts, (QStringList{QString::fromUtf8("3 environments \u00B7 3 variables"),
                                   QString::fromUtf8("1 environment \u00B7 2 variables"),
                                   QString::fromUtf8("3 environments \u00B7 0 variables")}));

    // A project created later comes first.
    makeProject(context, "Latest", 0, 0);
    EXPECT_EQ(shownNames().front(), "Latest");
}

TEST_F(ProjectListTest, SearchFindsAnyPartOfTheNameInAnyLetterCaseAndSaysWhenNothingMatches) {
    environment.start();
    auto& context = environment.context();
    makeProject(context, "Web App", 0, 3);
    makeProject(context, "Backend API", 0, 2);
    auto iconOnly = makeProject(context, "Mobile", 1, 1); // with the variable KEY_0
    iconOnly.project->setIcon("server.rack");
    context.save();

    struct Case {
        QString search;
        QStringList expected;
    };
    // Matching is a case-insensitive substring of the whole name, so "eNd A" matches across the
    // space; the empty search shows all, newest first.
    const Case cases[] = {
        {"", {"Mobile", "Backend API", "Web App"}},
        {"web", {"Web App"}},
        {"APP", {"Web App"}},
        {"a", {"Backend API", "Web App"}},
        {"eNd A", {"Backend API"}},
        {"server", {}}, // never by icon
        {"key_0", {}},  // nor by its variables
    };
    for (const Case& test : cases) {
        page().setSearchText(test.search);
        EXPECT_EQ(shownNames(), test.expected) << test.search.toStdString();
    }

    page().setSearchText("zzz");
    auto* unavailable = findByName(&page(), "searchUnavailableView");
    EXPECT_EQ(shownContent(), unavailable);
    EXPECT_EQ(findByName<QLabel>(unavailable, "searchUnavailableTitle")->text(),
              QString::fromUtf8("No Results for \u201Czzz\u201D"));
    // The section header hides together with the list when nothing matches.
    EXPECT_FALSE(findByName(&page(), "projectSectionHeader")->isVisibleTo(&page()));

    page().setSearchText("");
    EXPECT_EQ(shownContent(), findByName(&page(), "projectList"));
}

TEST_F(ProjectListTest, RowsAskForTheirRoutesByClickAndContextMenu) {
    environment.start();
    auto made = makeProject(environment.context(), "Web", 0);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));

    QSignalSpy chosen(&page(), &ProjectListPage::projectChosen);
    QSignalSpy edit(&page(), &ProjectListPage::editProjectRequested);
    QSignalSpy exportRequests(&page(), &ProjectListPage::exportProjectRequested);
    QListView* list = page().listView();
    // The first row's rectangle in viewport coordinates; clicks and the menu are aimed at its
    // centre.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<std::shared_ptr<Project>>(), made.project);

    // Emitting the signal directly opens the row menu without a real right-click.
    emit list->customContextMenuRequested(row.center());
    auto* menu = list->findChild<QMenu*>("rowContextMenu");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text().replace("&&", "&"));
    EXPECT_EQ(items, (QStringList{"Edit", "Export & Share", "-", "Delete"}));
    menu->findChild<QAction*>("editProjectAction")->trigger();
    menu->findChild<QAction*>("exportProjectAction")->trigger();
    EXPECT_EQ(edit.count(), 1);
    EXPECT_EQ(exportRequests.count(), 1);
    menu->close();
}

TEST_F(ProjectListTest, DeletingAsksInSpanishAndCancelKeepsTheProject) {
    environment.start();
    makeProject(environment.context(), "Web App", 2);

    // Answering Cancelar stands for the user choosing the Cancel-role button.
    alerts().scriptNextAnswer("Cancelar");
    page().requestDelete(page().projectAtRow(0));
    const AlertRequest* alert = alerts().lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, QString::fromUtf8("\u00BFEliminar proyecto?"));
    EXPECT_EQ(alert->text, QString::fromUtf8("\u00BFEliminar proyecto?"));
    EXPECT_EQ(
        alert->informativeText,
        QString::fromUtf8("\u00BFEliminar 'Web App'? Todos los environments y variables se eliminar\u00E1n permanentemente."));
    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_EQ(alert->buttons[0].text, "Cancelar");
    EXPECT_EQ(alert->buttons[0].role, AlertButtonRole::Cancel);
    EXPECT_EQ(alert->buttons[1].text, "Eliminar");
    EXPECT_EQ(alert->buttons[1].role, AlertButtonRole::Destructive);
    EXPECT_EQ(environment.context().fetchCount<Project>(), 1u);

    // Closing the alert without an answer deletes nothing either.
    alerts().scriptNextDismissal();
    page().requestDelete(page().projectAtRow(0));
    EXPECT_EQ(environment.context().fetchCount<Project>(), 1u);
}

TEST_F(ProjectListTest, TheConfirmationTheUserSeesHasCancelAsDefaultAndEscape) {
    environment.start();
    makeProject(environment.context(), "Web", 0);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    page().requestDelete(page().projectAtRow(0));
    // With no answer scripted, a real message box named "alert" is shown as a child of the window.
    auto* box = window().findChild<QMessageBox*>("alert");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->parentWidget(), &window());
    EXPECT_EQ(box->defaultButton()->text(), "Cancelar");
    EXPECT_EQ(box->escapeButton()->text(), "Cancelar");
    // Escape goes to the escape button, Cancelar, so nothing is deleted.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    // Flushing deferred deletes lets the closed box be destroyed, so findChild no longer finds it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window().findChild<QMessageBox*>("alert"), nullptr);
    EXPECT_EQ(environment.context().fetchCount<Project>(), 1u);
}

TEST_F(ProjectListTest, ANameWithMarkupShowsAsWrittenInTheDeleteAlertAndTheNoResultsTitle) {
    environment.start();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // Names that would render as markup if either label read them as rich text.
    for (const char* name : {"<b>web</b>", "<a href=\"https://x\">x</a>", "<img src=x>", "&amp;"}) {
        SCOPED_TRACE(name);
        auto made = makeProject(environment.context(), name, 0);
        ASSERT_EQ(page().visibleRowCount(), 1);

        page().requestDelete(page().projectAtRow(0));
        auto* box = window().findChild<QMessageBox*>("alert");
        ASSERT_NE(box, nullptr);
        // qt_msgbox_informativelabel is the object name QMessageBox gives its informative-text
        // label.
        auto* explanation = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(explanation, nullptr);
        // Plain text format makes the markup show literally instead of being interpreted.
        EXPECT_EQ(explanation->textFormat(), Qt::PlainText);
        EXPECT_TRUE(explanation->text().contains(QStringLiteral("'%1'").arg(QString::fromUtf8(name))));
        QTest::keyClick(box, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        page().setSearchText(QString::fromUtf8(name) + QStringLiteral("zzz"));
        auto* title = findByName<QLabel>(findByName(&page(), "searchUnavailableView"), "searchUnavailableTitle");
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_TRUE(title->text().contains(QString::fromUtf8(name) + QStringLiteral("zzz")));
        page().setSearchText("");

        // Each name is removed again so the next pass starts with a single row.
        environment.context().remove(made.project);
        environment.context().save();
    }
}

TEST_F(ProjectListTest, ConfirmingDeletesAtOnceAndTheSecretsGoInTheBackgroundAfterTheSave) {
    environment.start();
    auto& context = environment.context();
    auto doomed = makeProject(context, "Doomed", 4, 1, 2); // KEY_0 and KEY_2 secret
    makeProject(context, "Kept", 0, 2);
    for (const auto& variable : doomed.variables)
        if (variable->isSecret()) environment.keychain.save("secret of " + variable->key(), variable->id());

    alerts().scriptNextAnswer("Eliminar");
    page().requestDelete(doomed.project);

    // The row is gone and the store saved before any keychain call is made.
    EXPECT_EQ(shownNames(), QStringList{"Kept"});
    EXPECT_FALSE(context.hasChanges()) << "saved at once";
    // The secrets are removed by one queued job, not during the delete itself.
    ASSERT_EQ(environment.background.pending(), 1) << "the keyring is never called on the GUI thread";
    // Stays true until the queued job has run.
    EXPECT_TRUE(page().viewModel()->isRemovingSecrets());
    environment.background.runAll();
    EXPECT_FALSE(environment.keychain.exists(doomed.variables[0]->id()));
    EXPECT_FALSE(environment.keychain.exists(doomed.variables[2]->id()));

    // A new application object over the same store sees the deletion.
    environment.restart();
    EXPECT_EQ(shownNames(), QStringList{"Kept"});
}

TEST_F(ProjectListTest, AFailedDeletionIsToldInAnAlertAndTheProjectStays) {
    environment.start();
    auto& context = environment.context();
    auto made = makeProject(context, "Web", 1, 0, 1);
    environment.keychain.save("s3cret", made.variables[0]->id());

    context.failNextSave();
    alerts().scriptNextAnswer("Eliminar");
    // Two answers: Eliminar for the confirmation, then OK for the error alert that follows.
    alerts().scriptNextAnswer("OK");
    page().requestDelete(made.project);

    ASSERT_EQ(alerts().recordedAlerts().size(), 2u);
    EXPECT_EQ(alerts().lastAlert()->title, "Could Not Delete Project");
    EXPECT_FALSE(alerts().lastAlert()->informativeText.isEmpty()) << "the alert says why";
    EXPECT_EQ(shownNames(), QStringList{"Web"});
    // No cleanup job is queued after a failed save, so the secret remains in the keychain.
    EXPECT_EQ(environment.background.pending(), 0);
    EXPECT_TRUE(environment.keychain.exists(made.variables[0]->id()));
}

TEST_F(ProjectListTest, AProjectCreatedOrDeletedByAnotherProgramShowsAtTheWatchersNextTick) {
    environment.start();
    window().show();
    makeProject(environment.context(), "Mine", 0, 5);

    // tolvo-mcp writes through its own connection to the same file.
    ModelContainer other(ModelConfiguration::file(environment.storePath()));
    // Written through a separate container over the same file, so the page's context does not see
    // it until a merge.
    auto theirs = makeProject(other.mainContext(), "From MCP", 2);

    ASSERT_TRUE(environment.mergeExternalChanges());
    EXPECT_EQ(shownNames(), QStringList({"From MCP", "Mine"}));
    // The merged row carries the two variables the other connection made.
    EXPECT_EQ(page().model()->index(0).data(ProjectListModel::VariableCountRole).toInt(), 2);

    // And a deletion over there removes the row here.
    other.mainContext().remove(theirs.project);
    other.mainContext().save();
    ASSERT_TRUE(environment.mergeExternalChanges());
    EXPECT_EQ(shownNames(), QStringList({"Mine"}));
}

TEST_F(ProjectListTest, TheListKeepsItsSelectionWhenTheStoreChanges) {
    environment.start();
    auto& context = environment.context();
    makeProject(context, "A", 0, 3);
    makeProject(context, "B", 0, 2);
    QListView* list = page().listView();
    // Row 1 holds A because B was made newer and comes first.
    list->setCurrentIndex(list->model()->index(1, 0));
    ASSERT_EQ(list->currentIndex().data().toString(), "A");

    // C is inserted at the top, moving A to row 2; the current index must follow A rather than
    // stay at row 1.
    makeProject(context, "C", 0, 0);
    EXPECT_EQ(list->currentIndex().data().toString(), "A");
    EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
}

TEST_F(ProjectListTest, TheKeyboardPagesThroughTheListAndADeletionLeavesTheFocusOnTheNextProject) {
    environment.start();
    // Thirty projects with ages 0 to 29, so P0 is shown first and P29 last.
    for (int i = 0; i < 30; ++i) makeProject(environment.context(), "P" + std::to_string(i), 0, i); // P0 is the newest
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::setActiveWindow(&window());
    QListView* list = page().listView();
    list->setFocus();
    const auto current = [list] { return list->currentIndex().data().toString(); };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(list, key);
        return current();
    };

    EXPECT_EQ(press(Qt::Key_End), "P29");
    EXPECT_EQ(press(Qt::Key_Home), "P0");
    // Rows per page is the viewport height divided by one row's height, rounded down; for example,
    // a 400-pixel viewport with 20-pixel rows gives 20, so PageDown from P0 lands on P20.
    const int perPage = list->viewport()->height() / list->visualRect(list->model()->index(0, 0)).height();
    ASSERT_GT(perPage, 1);
    EXPECT_EQ(press(Qt::Key_PageDown), "P" + QString::number(perPage));
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    EXPECT_EQ(press(Qt::Key_PageUp), "P0");

    // Delete on a row: the next project takes its place as the current row, with the focus.
    QTest::keyClick(list, Qt::Key_Down);
    alerts().scriptNextAnswer("Eliminar");
    EXPECT_EQ(press(Qt::Key_Delete), "P2");
    EXPECT_EQ(page().visibleRowCount(), 29);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
    // The last one: the project before it.
    press(Qt::Key_End);
    alerts().scriptNextAnswer("Eliminar");
    EXPECT_EQ(press(Qt::Key_Delete), "P28");
    // Cancelled: the row stays current.
    alerts().scriptNextAnswer("Cancelar");
    // A cancelled delete leaves P28 in place and current.
    EXPECT_EQ(press(Qt::Key_Delete), "P28");
}

TEST_F(ProjectListTest, FindReachesTheFilterAndEscapeClearsIt) {
    environment.start();
    makeProject(environment.context(), "Web", 0, 1);
    makeProject(environment.context(), "API", 0, 0);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::setActiveWindow(&window());
    auto* search = findByName<QLineEdit>(&page(), "projectSearchField");
    page().listView()->setFocus();

    // Ctrl+F pressed with the focus in the list moves the focus to the filter field.
    QTest::keyClick(page().listView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "we");
    EXPECT_EQ(shownNames(), QStringList{"Web"});
    // Escape empties the filter and shows every project again, while the focus stays in the field.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(shownNames(), (QStringList{"API", "Web"}));
    EXPECT_TRUE(search->hasFocus());
}

} // namespace
} // namespace tolvo::app
