/*
 * Tests the data inspector page and its view model against a real store file in a private home.
 * Each test first builds the store, either left empty or filled by ProblemFixture, and then opens
 * a page that loads whatever is saved at that moment. The tests read labels, rows and widgets by
 * object name, and they script each alert's answer before calling one of the page's request
 * methods. Every write is checked twice: in the main context, and through a second connection that
 * reads the file the way another program would. Secret removal is checked only after
 * background.runAll(), because that is when the queued removals run.
 */
#include "DiagnosticsTestSupport.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <QCommandLinkButton>
#include <QListView>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "Platform/Sqlite.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorViewModel.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"

namespace tolvo::app {
namespace {

using testing::DiagnosticsEnvironment;
using testing::findByName;
using testing::labelText;
using testing::ProblemFixture;

// Each test gets its own DiagnosticsEnvironment, so no store, keychain or scripted answer carries
// over between tests.
class DataInspectorTest : public ::testing::Test {
protected:
    // Opening a page only after the store is saved lets its first load see the test's records.
    std::unique_ptr<DataInspectorPage> open() { return std::make_unique<DataInspectorPage>(environment.services()); }

    // Returns the rows currently listed, after the chosen filter and the search text are applied,
    // in the order the view model keeps them.
    static QStringList shownKeys(const DataInspectorPage& page) {
        QStringList keys;
        for (const auto& row : page.viewModel()->rows()) keys << row.key;
        return keys;
    }
    // Searches only the currently listed rows, so a filter or search text can hide a row. Throwing
    // makes a missing key fail the test instead of returning a dangling reference.
    static const DataInspectorViewModel::Row& rowFor(const DataInspectorPage& page, const QString& key) {
        for (const auto& row : page.viewModel()->rows())
            if (row.key == key) return row;
        throw std::logic_error("no row " + key.toStdString());
    }
    // The index follows the button order checked in the first test: 0 Todas, 1 Sin proyecto, 2 Sin
    // projectID, 3 Sin environments.
    static void chooseFilter(DataInspectorPage& page, int index) {
        page.findChildren<QToolButton*>("filterButton").at(index)->click();
    }
    // Several views may share this object name, so the one visible inside the page is the one the
    // test means; it returns nullptr when none is shown.
    static EmptyStateView* emptyState(DataInspectorPage& page) {
        for (auto* view : page.findChildren<EmptyStateView*>("inspectorEmptyState"))
            if (view->isVisibleTo(&page)) return view;
        return nullptr;
    }

    DiagnosticsEnvironment environment;
};

TEST_F(DataInspectorTest, AnEmptyStoreShowsZeroesTheEmptyStateAndTheFooter) {
    auto page = open();
    EXPECT_EQ(page->title(), "Inspector de Datos");
    EXPECT_EQ(findByName<QLineEdit>(page.get(), "inspectorSearchField")->placeholderText(), "Buscar por key");
    for (const char* name : {"summaryVariablesValue", "summaryOrphansValue", "summaryNoIDValue"})
        EXPECT_EQ(labelText(page.get(), name), "0");
    // An empty store has no problems, so neither the quick actions nor the orphan list is shown.
    EXPECT_FALSE(findByName(page.get(), "quickActionsSection")->isVisibleTo(page.get()));
    EXPECT_FALSE(findByName(page.get(), "orphanEnvironmentsSection")->isVisibleTo(page.get()));
    EXPECT_EQ(labelText(page.get(), "variablesCountLabel"), "0 de 0");
    auto* empty = emptyState(*page);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleText(), "Sin variables");
    EXPECT_EQ(empty->descriptionText(), "No hay variables en la base de datos");
    // The footer writes the current variable count, which is 0 here, into its sentence.
    EXPECT_EQ(labelText(page.get(), "deleteAllFooter"), "Esta acción eliminará todas las 0 variables permanentemente.");
    QStringList filters;
    for (auto* button : page->findChildren<QToolButton*>("filterButton")) filters << button->text();
    EXPECT_EQ(filters, (QStringList{"Todas", "Sin proyecto", "Sin projectID", "Sin environments"}));

    // Index 2 is "Sin projectID". Under a filter other than Todas, the empty state switches from
    // "Sin variables" to "Sin resultados".
    chooseFilter(*page, 2);
    EXPECT_EQ(emptyState(*page)->titleText(), "Sin resultados");
    EXPECT_EQ(emptyState(*page)->descriptionText(), "No hay variables que coincidan con el filtro");
}

TEST_F(DataInspectorTest, RowsFiltersSearchAndOrder) {
    // The fixture's 7 variables plus the 5 added below give the 12 rows counted further down.
    auto f = ProblemFixture::make(environment);
    // Keys that show the order and the search: capitals first, an accented I not found by "api".
    for (const char* key : {"api_key", "MY_API", "ÁPI_ACCENT", "APÍ_TOKEN", "Zeta"}) {
        // Each added variable is in development and carries the project's identifier; setProject
        // also links it, so none of them is a problem.
        auto variable = Variable::create(key, "v", false, std::nullopt, 0, {f.development->id()}, f.project->id());
        variable->setProject(f.project);
    }
    // Saved before open() so the page's first load includes these rows.
    environment.context().save();
    auto page = open();

    EXPECT_EQ(labelText(page.get(), "summaryVariablesValue"), "12");
    EXPECT_EQ(labelText(page.get(), "summaryOrphansValue"), "1");
    EXPECT_EQ(labelText(page.get(), "summaryNoIDValue"), "3");
    // 1, 3 and 2 are the sizes of filters 1, 2 and 3 in the cases below, plus the one orphan
    // environment, so a variable with two problems counts once for each.
    EXPECT_EQ(page->viewModel()->problemCount(), 1 + 3 + 2 + 1);
    EXPECT_TRUE(findByName(page.get(), "quickActionsSection")->isVisibleTo(page.get()));
    EXPECT_EQ(findByName<QCommandLinkButton>(page.get(), "repairProblemsButton")->text(), "Reparar 7 problemas");
    EXPECT_EQ(labelText(page.get(), "orphanEnvironmentsHeader"), QString::fromUtf8("Environments huérfanos (1)"));
    // The orphan list shows the environment's name, a newline, and only the first 8 characters of
    // its identifier followed by "...".
    EXPECT_EQ(findByName<QListWidget>(page.get(), "orphanEnvironmentsList")->item(0)->text(),
              QString::fromStdString("Orphan\nID: " + f.orphan->id().uuidString().substr(0, 8) + "..."));

    // Keys compare by character code: "Zeta" comes before "api_key" because 'Z' is below 'a', and
    // "ÁPI_ACCENT" comes last because Á is above every ASCII letter.
    EXPECT_EQ(shownKeys(*page), (QStringList{"APÍ_TOKEN", "HEALTHY", "HOMELESS", "MY_API", "NAMES_ORPHAN", "NO_ENV_SECRET",
                                             "NO_ID", "NO_ID_NO_ENV", "SHARED_ORPHAN", "Zeta", "api_key", "ÁPI_ACCENT"}));
    // Reads as the count shown, then the total in the store.
    EXPECT_EQ(labelText(page.get(), "variablesCountLabel"), "12 de 12");

    struct Case {
        int filter;
        QString search;
        QStringList keys;
    };
    // The search ignores case ("secret" finds NO_ENV_SECRET) and combines with the filter: filter
    // 3 with "secret" keeps one of the two variables that have no environments.
    const Case cases[] = {
        {1, "", {"HOMELESS"}},
        {2, "", {"HOMELESS", "NO_ID", "NO_ID_NO_ENV"}},
        {3, "", {"NO_ENV_SECRET", "NO_ID_NO_ENV"}},
        {0, "api", {"MY_API", "api_key"}},
        {0, "_ID", {"NO_ID", "NO_ID_NO_ENV"}},
        {3, "secret", {"NO_ENV_SECRET"}},
    };
    auto* search = findByName<QLineEdit>(page.get(), "inspectorSearchField");
    // Each case sets the filter first and then replaces the search text, so no earlier case's text
    // remains.
    for (const Case& test : cases) {
        chooseFilter(*page, test.filter);
        search->setText(test.search);
        EXPECT_EQ(shownKeys(*page), test.keys) << test.filter << " " << test.search.toStdString();
    }
    // The last case left filter 3 with "secret", which lists 1 of the 12 variables.
    EXPECT_EQ(labelText(page.get(), "variablesCountLabel"), "1 de 12");
    chooseFilter(*page, 0);
    search->setText("zzz");
    EXPECT_EQ(emptyState(*page)->titleText(), "Sin variables") << "under Todas the search does not change the empty state";
    // rowFor only sees listed rows, so the search is cleared under Todas before the rows are
    // looked up.
    search->clear();

    // The rows' texts for broken links.
    const auto& homeless = rowFor(*page, "HOMELESS");
    EXPECT_EQ(homeless.projectName, "Sin proyecto");
    EXPECT_FALSE(homeless.hasProjectID);
    EXPECT_TRUE(homeless.hasProblem());
    const auto& orphanOnly = rowFor(*page, "NAMES_ORPHAN");
    EXPECT_EQ(orphanOnly.environmentNames, "Orphan");
    const auto& noEnv = rowFor(*page, "NO_ID_NO_ENV");
    EXPECT_EQ(noEnv.environmentNames, "Ninguno");
    EXPECT_TRUE(noEnv.isSecret);
    // NO_ID_NO_ENV is still linked to its project, so there is an identifier to copy; HOMELESS has
    // no project to take one from.
    EXPECT_TRUE(noEnv.canRepairProjectID());
    EXPECT_FALSE(rowFor(*page, "HOMELESS").canRepairProjectID());

    // Unlinking keeps the stored projectID, so the row still finds "Web" by that identifier and
    // marks the link as broken, while hasProjectID stays true.
    f.healthy->setProject(nullptr);
    // Identifiers are stored as one comma-joined string. An identifier naming no environment drops
    // out of the names, so SHARED_ORPHAN shows only "development" and NAMES_ORPHAN, with two
    // unknown identifiers, shows "2 IDs".
    f.sharedOrphan->setEnvironmentIDs(f.development->id().uuidString() + "," + Uuid::random().uuidString());
    f.namesOrphan->setEnvironmentIDs(Uuid::random().uuidString() + "," + Uuid::random().uuidString());
    // The page is not reopened: the rows read below must come from the page's own refresh after
    // this save.
    environment.context().save();
    EXPECT_EQ(rowFor(*page, "HEALTHY").projectName, QString::fromUtf8("Web (relación rota)"));
    EXPECT_TRUE(rowFor(*page, "HEALTHY").hasProjectID);
    EXPECT_EQ(rowFor(*page, "SHARED_ORPHAN").environmentNames, "development");
    EXPECT_EQ(rowFor(*page, "NAMES_ORPHAN").environmentNames, "2 IDs");
}

TEST_F(DataInspectorTest, ConfirmationsHaveTheirTextsAndEveryDeletionIsSavedAtOnce) {
    auto f = ProblemFixture::make(environment);
    auto page = open();
    auto& alerts = environment.alerts;

    // Single deletion: "Cancelar" keeps it, "Eliminar" deletes it and, after the commit, its secret.
    alerts.scriptNextAnswer("Cancelar");
    page->requestDeleteVariable(f.noEnvSecret);
    const AlertRequest single = *alerts.lastAlert();
    EXPECT_EQ(single.title, "Eliminar variable?");
    EXPECT_EQ(single.informativeText, "Eliminar 'NO_ENV_SECRET'?");
    EXPECT_EQ(single.buttonTexts(), (QStringList{"Cancelar", "Eliminar"}));
    EXPECT_EQ(single.buttons[1].role, AlertButtonRole::Destructive);
    EXPECT_FALSE(f.noEnvSecret->isDeleted());
    alerts.scriptNextAnswer("Eliminar");
    page->requestDeleteVariable(f.noEnvSecret);
    EXPECT_FALSE(environment.context().hasChanges()) << "saved at once";
    // A separate connection counts 7 − 1 = 6, so the deletion reached the file and not only the
    // main context.
    EXPECT_EQ(environment.secondConnection()->mainContext().fetchCount<Variable>(), 6u);
    EXPECT_TRUE(environment.hasSecret(f.noEnvSecret->id())) << "removed off the GUI thread";
    environment.background.runAll();
    EXPECT_FALSE(environment.hasSecret(f.noEnvSecret->id()));

    // The orphan environment asks too; its id leaves the variables that name it.
    alerts.scriptNextAnswer("Eliminar");
    page->requestDeleteEnvironment(f.orphan);
    EXPECT_EQ(alerts.lastAlert()->title, "Eliminar environment?");
    EXPECT_EQ(alerts.lastAlert()->informativeText, "Eliminar 'Orphan'?");
    EXPECT_EQ(alerts.lastAlert()->buttons[1].role, AlertButtonRole::Destructive);
    EXPECT_TRUE(f.orphan->isDeleted());
    EXPECT_EQ(f.sharedOrphan->environmentIDs(), f.development->id().uuidString());
    EXPECT_EQ(f.namesOrphan->environmentIDs(), "");
    EXPECT_FALSE(findByName(page.get(), "orphanEnvironmentsSection")->isVisibleTo(page.get()));

    // The repair promises only what it can do, in the destructive style since it deletes.
    alerts.scriptNextAnswer("Cancelar");
    page->requestRepair();
    EXPECT_EQ(alerts.lastAlert()->title, "Reparar problemas?");
    // At this point 2 variables can take their project's identifier (NO_ID and NO_ID_NO_ENV). The
    // 2 without environments are NO_ID_NO_ENV and NAMES_ORPHAN, whose only environment was just
    // deleted. NO_ENV_SECRET is already gone, and no orphan environment remains.
    EXPECT_EQ(alerts.lastAlert()->informativeText,
              QString::fromUtf8("Esto:\n• Asignará projectID a 2 variables\n• Eliminará 2 "
                                "variables sin environments\n• Eliminará 0 environments huérfanos"));
    EXPECT_EQ(alerts.lastAlert()->buttonTexts(), (QStringList{"Cancelar", "Reparar"}));
    EXPECT_EQ(alerts.lastAlert()->buttons[1].role, AlertButtonRole::Destructive);

    // A failed save is rolled back and reported.
    environment.context().failNextSave();
    alerts.scriptNextAnswer("Eliminar");
    alerts.scriptNextAnswer("OK");
    page->requestDeleteVariable(f.healthy);
    EXPECT_EQ(alerts.lastAlert()->title, "No se pudo guardar");
    EXPECT_FALSE(f.healthy->isDeleted());
    EXPECT_FALSE(environment.context().hasChanges());

    // Delete all: projects and environments stay.
    alerts.scriptNextAnswer("Eliminar 6 variables");
    page->requestDeleteAll();
    EXPECT_EQ(alerts.recordedAlerts()[alerts.recordedAlerts().size() - 1].title, "Eliminar TODAS las variables?");
    EXPECT_EQ(alerts.lastAlert()->informativeText,
              "Esta acción no se puede deshacer. Se eliminarán todas las variables de todos los proyectos.");
    EXPECT_EQ(alerts.lastAlert()->buttons[1].role, AlertButtonRole::Destructive);
    EXPECT_EQ(environment.context().fetchCount<Variable>(), 0u);
    // One project with its 3 default environments is left, because the orphan environment was
    // deleted earlier.
    EXPECT_EQ(environment.context().fetchCount<Project>(), 1u);
    EXPECT_EQ(environment.context().fetchCount<EnvironmentGroup>(), 3u);
    EXPECT_FALSE(environment.context().hasChanges());
    environment.background.runAll();
    // NO_ID_NO_ENV's secret goes only when the queued background work runs.
    EXPECT_FALSE(environment.hasSecret(f.noIDNoEnv->id()));
    // The count label follows the deletion without reopening the page.
    EXPECT_EQ(labelText(page.get(), "variablesCountLabel"), "0 de 0");
}

TEST_F(DataInspectorTest, ADeletionActsOnTheVariableAsAnotherProgramLastStoredIt) {
    auto f = ProblemFixture::make(environment);
    auto page = open();
    // tolvo-mcp turned HEALTHY into a secret a moment ago; the inspector has not looked since.
    {
        auto other = environment.secondConnection();
        auto& theirs = other->mainContext();
        // The other connection finds HEALTHY by key in its own context, separate from the page's
        // objects.
        auto theirHealthy = theirs.fetch<Variable>({.predicate = [](const Variable& v) { return v.key() == "HEALTHY"; }}).at(0);
        environment.keychain.save("now secret", theirHealthy->id());
        theirHealthy->setValue(std::string(Variable::securedPlaceholder));
        theirHealthy->setIsSecret(true);
        theirs.save();
    }
    environment.alerts.scriptNextAnswer("Eliminar");
    // The page still holds HEALTHY as it loaded it, as a plain variable. The deletion must still
    // remove the keychain entry the other connection saved under its id.
    page->requestDeleteVariable(f.healthy);
    EXPECT_TRUE(f.healthy->isDeleted());
    environment.background.runAll();
    EXPECT_FALSE(environment.hasSecret(f.healthy->id())) << "its secret went with it: no orphan left behind";
}

TEST_F(DataInspectorTest, RowRepairAndTheRepairOfAllProblems) {
    auto f = ProblemFixture::make(environment);
    auto page = open();
    // A single-row repair copies the linked project's identifier and saves at once, so the count
    // of variables without an identifier drops from 3 to 2.
    page->repairProjectID(f.noID);
    EXPECT_EQ(f.noID->projectID(), f.project->id().uuidString());
    EXPECT_FALSE(environment.context().hasChanges());
    EXPECT_EQ(labelText(page.get(), "summaryNoIDValue"), "2");
    page->repairProjectID(f.homeless); // nothing to give it
    EXPECT_EQ(f.homeless->projectID(), "");

    environment.alerts.scriptNextAnswer("Reparar");
    page->requestRepair();
    // The orphan environment is deleted, and the project's 3 default environments stay.
    EXPECT_EQ(environment.context().fetchCount<EnvironmentGroup>(), 3u);
    EXPECT_TRUE(f.noEnvSecret->isDeleted());
    // Left under "Sin projectID", as it has no project to take the identifier from.
    chooseFilter(*page, 2);
    EXPECT_EQ(shownKeys(*page), (QStringList{"HOMELESS"}));
    // Deleting the orphan environment left NAMES_ORPHAN with no environments, and it is still
    // listed here, not deleted in the same repair.
    chooseFilter(*page, 3);
    EXPECT_EQ(shownKeys(*page), (QStringList{"NAMES_ORPHAN"}));
}

// Writers asked for while one waits for another program's write lock run after it, in the order
// asked, each acting on the records as the one before left them; every one hears how it ended.
TEST_F(DataInspectorTest, WritersAskedForWhileOneWaitsForTheLockRunAfterItInOrder) {
    auto f = ProblemFixture::make(environment);
    // The view model is driven directly, with no page, so each callback's result can be recorded.
    DataInspectorViewModel model(environment.context(), &environment.background, &environment.keychain);
    std::vector<std::pair<std::string, std::optional<QString>>> ended;
    // Builds a completion callback that records its own name and the error it receives, so the
    // order in which the writers finish can be compared.
    const auto noting = [&ended](std::string name) {
        return [&ended, name](const std::optional<QString>& error) { ended.emplace_back(name, error); };
    };
    {
        // A plain SQLite connection to the same file stands for another program.
        auto other =
            platform::SqliteDatabase::open((environment.home.path() / "store" / "default.store").string(), SQLITE_OPEN_READWRITE);
        // BEGIN IMMEDIATE takes the file's write lock at once, so the view model's first write has
        // to wait for it.
        other.execute("BEGIN IMMEDIATE");
        model.deleteVariable(f.healthy, noting("delete HEALTHY"));
        ASSERT_TRUE(model.storeLock().isWaiting());
        // These three are asked for while the first write is still waiting, and they must queue
        // behind it.
        model.repairProjectID(f.noID, noting("repair NO_ID"));
        // Deleting HEALTHY a second time, after the first deletion, is expected to finish with no
        // error.
        model.deleteVariable(f.healthy, noting("delete HEALTHY again"));
        model.deleteVariable(f.homeless, noting("delete HOMELESS"));
        EXPECT_TRUE(ended.empty()) << "nothing runs while the other program holds the lock";
        EXPECT_FALSE(f.healthy->isDeleted());
        // Rolling back releases the write lock; the connection closes as the block ends.
        other.execute("ROLLBACK");
    }
    // The waiting writers are driven through the background work that the test runs by hand.
    environment.background.runAll();

    const std::vector<std::pair<std::string, std::optional<QString>>> expected{{"delete HEALTHY", std::nullopt},
                                                                               {"repair NO_ID", std::nullopt},
                                                                               {"delete HEALTHY again", std::nullopt},
                                                                               {"delete HOMELESS", std::nullopt}};
    EXPECT_EQ(ended, expected);
    EXPECT_TRUE(f.healthy->isDeleted());
    EXPECT_FALSE(f.noID->projectID().empty());
    EXPECT_TRUE(f.homeless->isDeleted());
    EXPECT_FALSE(model.storeLock().isWaiting());
    EXPECT_FALSE(environment.context().hasChanges());
}

} // namespace
} // namespace tolvo::app
