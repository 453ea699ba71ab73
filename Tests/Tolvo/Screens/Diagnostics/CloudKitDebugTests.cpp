/*
 * Tests the sync diagnostics screen and its view model over a diagnostics environment. The cases
 * cover the refresh on opening and its half-second timer, issue counts and the repair confirmation
 * for a fixture with known problems, and the single log entry each action writes. They also cover
 * the ten-entry log cap, following another connection's commits, opening the inspector, deep sync
 * with a signed-in fake account, and wrapping of a long project name. The fixture owns a fake
 * timer and a clock value that the view model reads, so tests decide when refreshes end and what
 * time entries carry.
 */
#include "DiagnosticsTestSupport.hpp"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Diagnostics/CloudKitDebugPage.hpp"
#include "Tolvo/Screens/Diagnostics/CloudKitDebugViewModel.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

using namespace std::chrono_literals;
using testing::DiagnosticsEnvironment;
using testing::FakeSingleShotTimer;
using testing::findByName;
using testing::labelText;
using testing::ProblemFixture;

class CloudKitDebugTest : public ::testing::Test {
protected:
    // The screen in a sheet of its own, as the settings menu shows it; the view model has a timer and
    // a clock the test drives.
    CloudKitDebugPage& open() {
        // Ownership of the timer passes to the view model; refreshTimer keeps a raw pointer so a
        // test can read its delay and fire it.
        auto timer = std::make_unique<FakeSingleShotTimer>();
        refreshTimer = timer.get();
        // The clock lambda reads now through this, so a test that moves now forward changes the
        // timestamps of later entries.
        auto* viewModel =
            new CloudKitDebugViewModel(environment.context(), environment.syncService.get(), &environment.background,
                                       &environment.keychain, std::move(timer), [this] { return now; });
        // The page is later found again as the root of the sheet's own navigation stack.
        sheet = std::make_unique<SheetDialog>(new CloudKitDebugPage(environment.services(), viewModel), nullptr);
        return page();
    }
    // Valid only after open, since sheet starts empty.
    CloudKitDebugPage& page() const { return *static_cast<CloudKitDebugPage*>(sheet->navigationStack()->rootPage()); }
    CloudKitDebugViewModel& viewModel() const { return *page().viewModel(); }

    // Collects one label from each child widget with the given object name, in the order
    // findChildren returns them.
    QStringList texts(const char* rowName, const char* labelName) const {
        QStringList result;
        for (auto* row : page().findChildren<QWidget*>(rowName)) result << labelText(row, labelName);
        return result;
    }
    QStringList logMessages() const {
        QStringList messages;
        for (const auto& event : viewModel().events()) messages << event.message;
        return messages;
    }
    // Visibility is judged relative to the page, so the check works whether or not the sheet is on
    // screen.
    bool shown(const char* name) const { return findByName(&page(), name)->isVisibleTo(&page()); }
    // Runs pending deferred deletions, so widgets replaced through deleteLater are gone before the
    // test looks for them.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    DiagnosticsEnvironment environment;
    FakeSingleShotTimer* refreshTimer = nullptr;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0));
    std::unique_ptr<SheetDialog> sheet;
};

// An empty store shows zero counts, hides the issue and project sections and deep sync, and
// opening starts exactly one refresh that lasts until the timer fires.
TEST_F(CloudKitDebugTest, AnEmptyStoreSaysSoLocallyAndRefreshesOnOpening) {
    open();
    EXPECT_EQ(page().title(), "iCloud Sync");
    EXPECT_EQ(labelText(&page(), "statusTitle"), "Sin datos");
    EXPECT_EQ(labelText(&page(), "statusSubtitle"), QString::fromUtf8("El almacén local está vacío"));
    for (const char* stat : {"statProjectsValue", "statEnvironmentsValue", "statVariablesValue"})
        EXPECT_EQ(labelText(&page(), stat), "0");
    EXPECT_FALSE(shown("issueBadge"));
    EXPECT_FALSE(shown("issuesSection"));
    EXPECT_FALSE(shown("projectsSection"));
    EXPECT_EQ(labelText(&page(), "cloudUnavailableRow"), "iCloud sync is not available on this platform");
    EXPECT_FALSE(shown("deepSyncButton")) << "it would only talk to iCloud";
    EXPECT_FALSE(shown("actionsFooter"));

    // Shown: the status refresh ran once.
    EXPECT_EQ(logMessages(), (QStringList{"Estado actualizado"}));
    EXPECT_EQ(viewModel().events().front().icon, "circle.fill");
    EXPECT_EQ(viewModel().events().front().tint, Tint::primary);
    // The refresh button stays disabled while isRefreshing holds; firing the 500 ms timer ends the
    // refresh and re-enables the button.
    EXPECT_TRUE(viewModel().isRefreshing());
    EXPECT_FALSE(findByName<QPushButton>(&page(), "refreshButton")->isEnabled());
    EXPECT_EQ(refreshTimer->delay, 500ms);
    refreshTimer->fire();
    EXPECT_TRUE(findByName<QPushButton>(&page(), "refreshButton")->isEnabled());
    EXPECT_TRUE(labelText(&page(), "lastRefreshLabel").startsWith(QString::fromUtf8("Última: ")));
    EXPECT_EQ(texts("logRow", "logMessage"), (QStringList{"Estado actualizado"}));
}

// The problem fixture holds 7 variables and 4 environments, and its issues are listed in a fixed
// order with counts 3, 1, 2 and 1.
TEST_F(CloudKitDebugTest, TheProblemFixtureShowsBadgeRowsAndTheRepairAlert) {
    ProblemFixture::make(environment);
    open();
    EXPECT_EQ(labelText(&page(), "statusTitle"), "Problemas detectados");
    EXPECT_EQ(labelText(&page(), "issueBadge"), "7");
    EXPECT_TRUE(shown("issueBadge"));
    EXPECT_EQ(labelText(&page(), "statVariablesValue"), "7");
    EXPECT_EQ(labelText(&page(), "statEnvironmentsValue"), "4");
    EXPECT_EQ(texts("issueRow", "issueTitle"),
              (QStringList{"3 variables sin projectID", QString::fromUtf8("1 variables huérfanas"),
                           "2 variables sin environments", QString::fromUtf8("1 environments huérfanos")}));
    EXPECT_EQ(texts("issueRow", "issueDescription"), (QStringList{QString::fromUtf8("Se asignará projectID automáticamente"),
                                                                  QString::fromUtf8("Sin proyecto - requieren asignación manual"),
                                                                  QString::fromUtf8("Se eliminarán (no se pueden recuperar)"),
                                                                  QString::fromUtf8("Se eliminarán (no se pueden recuperar)")}));
    // The footer counts what cannot be repaired: 2 variables without environments plus 1 orphan
    // environment make 3.
    EXPECT_EQ(labelText(&page(), "repairFooter"),
              QString::fromUtf8("⚠️ Se eliminarán 3 elementos que no se pueden reparar."));

    // The project row: 6 variables by link, 4 by identifier.
    EXPECT_EQ(texts("projectSyncRow", "projectName"), (QStringList{"Web"}));
    auto* row = findByName(&page(), "projectSyncRow");
    EXPECT_EQ(labelText(row, "projectCountByID"), "(4 por ID)");
    EXPECT_EQ(findByName(row, "projectStatusIcon")->property("symbol").toString(), "exclamationmark.triangle.fill");

    // Cancelling must leave the store untouched, which the count of 7 variables below checks.
    environment.alerts.scriptNextAnswer("Cancelar");
    findByName<QPushButton>(&page(), "repairAllButton")->click();
    const AlertRequest alert = *environment.alerts.lastAlert();
    EXPECT_EQ(alert.title, "Reparar todos los problemas?");
    EXPECT_EQ(alert.informativeText,
              QString::fromUtf8("• Se asignará projectID a 3 variables\n• Se eliminarán 2 variables sin "
                                "environments\n• Se eliminarán 1 environments huérfanos\n\n⚠️ Los elementos "
                                "eliminados no se pueden recuperar."));
    EXPECT_EQ(alert.buttonTexts(), (QStringList{"Cancelar", "Reparar y eliminar"}));
    EXPECT_EQ(alert.buttons[1].role, AlertButtonRole::Destructive);
    EXPECT_EQ(environment.context().fetchCount<Variable>(), 7u);

    // Of the 3 variables without a project ID, one also lacks environments and is deleted. So 3 -
    // 1 = 2 are repaired, and 2 + 1 = 3 items are deleted.
    environment.alerts.scriptNextAnswer("Reparar y eliminar");
    findByName<QPushButton>(&page(), "repairAllButton")->click();
    EXPECT_EQ(viewModel().events().front().message, "2 reparadas, 3 eliminadas");
    EXPECT_EQ(viewModel().events().front().tint, Tint::blue);
    // Rows rebuilt after the repair replace the old ones only once deferred deletions run.
    settle();
    EXPECT_EQ(labelText(&page(), "issueBadge"), "3") << "HOMELESS twice, NAMES_ORPHAN now has no environment";
    EXPECT_FALSE(labelText(&page(), "statusTitle").isEmpty());
}

// Each action must add exactly one log entry with a fixed message, icon and tint; an empty
// expected message accepts any text starting with "Error: ".
TEST_F(CloudKitDebugTest, EachActionLogsExactlyOneEntry) {
    struct Case {
        const char* name;
        std::function<void(ProblemFixture&)> prepare;
        std::function<void(CloudKitDebugViewModel&)> act;
        QString message;
        QString icon;
        Tint tint;
    };
    const Case cases[] = {
        {"refresh", {}, [](auto& vm) { vm.refreshStatus(); }, "Estado actualizado", "circle.fill", Tint::primary},
        {"save",
         {},
         [](auto& vm) { vm.forceUpload(); },
         QString::fromUtf8("Sincronización forzada"),
         "checkmark.circle.fill",
         Tint::green},
        {"failed save",
         [this](ProblemFixture& f) {
             // A pending change plus a failing commit makes the forced upload fail.
             f.healthy->setNotes("changed");
             environment.context().failNextSave();
         },
         [](auto& vm) { vm.forceUpload(); },
         {},
         "xmark.circle.fill",
         Tint::red},
        {"migration",
         {},
         [](auto& vm) { vm.migrateProjectIDs(); },
         QString::fromUtf8("Migración completada"),
         "checkmark.circle.fill",
         Tint::green},
        {"diagnostics",
         {},
         [](auto& vm) { vm.loadDiagnostics(); },
         QString::fromUtf8("Diagnóstico: Error: iCloud is not available on this platform"),
         "stethoscope",
         Tint::orange},
        {"repair both", {}, [](auto& vm) { vm.fixAllIssues(); }, "2 reparadas, 3 eliminadas", "wand.and.stars", Tint::blue},
        {"repair only ids",
         [this](ProblemFixture& f) {
             // Leaves one variable to repair and nothing to delete, as the expected message
             // states.
             for (auto variable : {f.noEnvSecret, f.noIDNoEnv, f.namesOrphan}) environment.context().remove(variable);
             environment.context().remove(f.orphan);
             environment.context().save();
         },
         [](auto& vm) { vm.fixAllIssues(); }, "1 variables reparadas", "checkmark.circle.fill", Tint::green},
        {"repair only deletions",
         [this](ProblemFixture& f) {
             // Leaves only items to delete, 2 by the expected message.
             environment.context().remove(f.noIDNoEnv);
             f.noID->setProjectID(f.project->id());
             environment.context().save();
         },
         [](auto& vm) { vm.fixAllIssues(); }, "2 elementos eliminados", "trash.fill", Tint::orange},
        {"nothing to repair",
         [this](ProblemFixture& f) {
             for (auto variable : {f.noEnvSecret, f.noIDNoEnv, f.namesOrphan, f.noID}) environment.context().remove(variable);
             environment.context().remove(f.orphan);
             environment.context().save();
         },
         [](auto& vm) { vm.fixAllIssues(); }, QString::fromUtf8("No había nada que reparar"), "checkmark.circle.fill",
         Tint::green},
    };
    for (const Case& test : cases) {
        // Each case starts from the fixture alone.
        environment.context().rollback();
        // Clears what earlier cases saved; the rollback above first drops changes left unsaved,
        // such as the failed-save case's edited notes.
        for (const auto& variable : environment.context().fetch<Variable>()) environment.context().remove(variable);
        for (const auto& project : environment.context().fetch<Project>()) environment.context().remove(project);
        for (const auto& group : environment.context().fetch<EnvironmentGroup>()) environment.context().remove(group);
        environment.context().save();
        auto f = ProblemFixture::make(environment);
        if (test.prepare) test.prepare(f);
        // Each case gets a view model of its own, so its log holds only this action's entry.
        CloudKitDebugViewModel viewModel(environment.context(), environment.syncService.get(), &environment.background,
                                         &environment.keychain, std::make_unique<FakeSingleShotTimer>());
        test.act(viewModel);
        // ASSERT ends the test on a wrong count, because front() below needs an entry.
        ASSERT_EQ(viewModel.events().size(), 1u) << test.name;
        const auto& event = viewModel.events().front();
        if (!test.message.isEmpty())
            EXPECT_EQ(event.message, test.message) << test.name;
        else
            EXPECT_TRUE(event.message.startsWith("Error: ")) << test.name;
        EXPECT_EQ(event.icon, test.icon) << test.name;
        EXPECT_EQ(event.tint, test.tint) << test.name;
    }
}

// Eleven entries at one-second steps push out the opening refresh and the first added entry,
// leaving "11" down to "2", newest first.
TEST_F(CloudKitDebugTest, TheLogKeepsTheTenNewestAndFailuresChangeNothing) {
    auto f = ProblemFixture::make(environment);
    open();
    for (int i = 1; i <= 11; ++i) {
        now = now.addSecs(1);
        viewModel().addSyncEvent(QString::number(i), "circle.fill", Tint::primary);
    }
    settle();
    const QStringList shownLog = texts("logRow", "logMessage");
    EXPECT_EQ(shownLog.size(), 10);
    EXPECT_EQ(shownLog.front(), "11");
    EXPECT_EQ(shownLog.back(), "2") << "the opening refresh and the first entry are gone";
    // The newest entry carries the clock's current value, 11 seconds after the start.
    EXPECT_EQ(viewModel().events().front().timestamp, now);

    // A repair whose commit fails logs the failure, not counts, and deletes nothing.
    environment.context().failNextSave();
    viewModel().fixAllIssues();
    EXPECT_TRUE(viewModel().events().front().message.startsWith("Error: "));
    EXPECT_EQ(environment.context().fetchCount<Variable>(), 7u);
    // No background work was queued, and the secret of a variable the repair would delete is still
    // in the keychain.
    EXPECT_EQ(environment.background.pending(), 0);
    EXPECT_TRUE(environment.hasSecret(f.noEnvSecret->id()));
}

// A commit from a second connection reaches the screen only through the watcher's poll; the
// project and its 3 default environments then show as synced.
TEST_F(CloudKitDebugTest, FollowsAnotherProgramsChangesAndOpensTheInspector) {
    open();
    QTimer timer;
    StoreWatcher watcher(environment.context(), &timer);
    auto other = environment.secondConnection();
    auto project = Project::create("From MCP", "#000000", "folder.fill");
    other->mainContext().insert(project);
    EnvironmentGroup::createDefaults(project, &other->mainContext());
    other->mainContext().save();

    EXPECT_TRUE(watcher.poll());
    settle();
    EXPECT_EQ(labelText(&page(), "statProjectsValue"), "1");
    EXPECT_EQ(labelText(&page(), "statEnvironmentsValue"), "3");
    EXPECT_EQ(labelText(&page(), "statusTitle"), "Sincronizado");
    EXPECT_EQ(texts("projectSyncRow", "projectName"), (QStringList{"From MCP"}));

    // The inspector is pushed onto the sheet's own stack. Dismissing it pops back to the page, and
    // coming back refreshes again, giving 2 log entries with the opening one.
    findByName<QPushButton>(&page(), "inspectorButton")->click();
    ASSERT_NE(page().inspector(), nullptr);
    EXPECT_EQ(sheet->navigationStack()->topPage(), page().inspector());
    page().inspector()->dismiss();
    settle();
    EXPECT_EQ(sheet->navigationStack()->topPage(), &page());
    EXPECT_EQ(viewModel().events().size(), 2u) << "coming back refreshes again";
}

// With a fake signed-in account and network, deep sync is offered and enabled until it runs, and
// it ends after 2 s of scheduler time.
TEST_F(CloudKitDebugTest, WithACloudAccountTheDeepSyncIsOfferedAndLogsHowItEnded) {
    tolvo::testing::FakeSyncEnvironment cloud; // signed in, network up
    CloudKitSyncService service(cloud.dependencies());
    cloud.scheduler->runDue();
    CloudKitDebugViewModel viewModel(environment.context(), &service, &environment.background, &environment.keychain,
                                     std::make_unique<FakeSingleShotTimer>());
    EXPECT_TRUE(viewModel.isDeepSyncOffered());
    EXPECT_TRUE(viewModel.isDeepSyncEnabled());

    viewModel.loadDiagnostics();
    EXPECT_TRUE(viewModel.diagnostics().has_value());
    viewModel.runDeepSync();
    EXPECT_FALSE(viewModel.isDeepSyncEnabled()) << "busy";
    cloud.scheduler->advance(2s);
    EXPECT_EQ(viewModel.events().front().message, QString::fromUtf8("Sincronización profunda completada"));
    EXPECT_FALSE(viewModel.diagnostics().has_value()) << "offered again";

    // With the network reported down, the run stops with an orange entry. The log then holds the
    // diagnostics entry, the completion and this stop: 3 in all.
    cloud.network->report(false);
    viewModel.runDeepSync();
    EXPECT_EQ(viewModel.events().front().message, QString::fromUtf8("Sincronización profunda detenida: sin conexión de red"));
    EXPECT_EQ(viewModel.events().front().tint, Tint::orange);
    EXPECT_EQ(viewModel.events().size(), 3u);
}

// A very long name must wrap. With the sheet shown at 560 by 520, the scroll area has no
// horizontal range and its content is no wider than the viewport.
TEST_F(CloudKitDebugTest, ALongProjectNameWrapsInsteadOfWideningTheSheet) {
    auto project = Project::create("Backend API con un nombre muy largo para ver si se corta en la lista de proyectos", "#000000",
                                   "server.rack");
    environment.context().insert(project);
    EnvironmentGroup::createDefaults(project, &environment.context());
    environment.context().save();
    open();
    refreshTimer->fire();
    sheet->resize(560, 520);
    sheet->show();
    // Widths are checked only once the window is exposed, after layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    auto* scroll = findByName<QScrollArea>(&page(), "diagnosticsScrollArea");
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing reaches past the right edge";
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_EQ(texts("projectSyncRow", "projectName"),
              (QStringList{QStringLiteral("Backend API con un nombre muy largo para ver si se corta en la lista de proyectos")}));
}

} // namespace
} // namespace tolvo::app
