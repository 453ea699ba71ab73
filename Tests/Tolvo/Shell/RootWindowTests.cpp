/*
 * Exercises the shell's root window inside a ShellEnvironment. It checks which cover sits on top
 * (lock screen, privacy overlay or migration overlay), how scene phase changes lock the app under
 * stored security preferences, and that nothing behind a cover can be reached. RootWindowTest
 * writes the preferences into Tolvo.conf before environment.start(), so each test must call start
 * before using window() or state(). Later tests cover pages closing when their record is deleted,
 * a banner for a store outside the shared file, the first window size, and how Qt application
 * states and a minimised window map to ScenePhase.
 */
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>

#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/LockScreen.hpp"
#include "Tolvo/Shell/MigrationOverlay.hpp"
#include "Tolvo/Shell/PrivacyOverlay.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ScenePhase.hpp"
#include "Tolvo/UI/AccessibilitySeal.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/Page.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;
using testing::makeProject;
using testing::ShellEnvironment;
using testing::waitUntil;

// Security preferences as the user left them, written before the application starts.
struct SecurityPreferences {
    // The defaults turn security on, lock at launch and on going to the background, and use the
    // Immediate timeout.
    bool enabled = true;
    bool onLaunch = true;
    bool onBackground = true;
    QString timeout = QStringLiteral("Immediate");
};

class RootWindowTest : public ::testing::Test {
protected:
    // With preferences, writes them under security.* keys before starting. With none, the settings
    // file is left as it is: on a fresh home that is a first launch, where security is off.
    void start(std::optional<SecurityPreferences> security = std::nullopt) {
        if (security) {
            // The QSettings object lives only in this branch, so its destructor flushes the writes
            // to Tolvo.conf before environment.start() reads them.
            QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
            settings.setValue("security.hasLaunchedBefore", true);
            settings.setValue("security.enabled", security->enabled);
            settings.setValue("security.authOnLaunch", security->onLaunch);
            settings.setValue("security.authOnBackground", security->onBackground);
            settings.setValue("security.lockTimeout", security->timeout);
        }
        environment.start();
    }
    void showWindow() {
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    // These accessors forward to environment.app, so they are valid only between start() and
    // app.reset().
    RootWindow& window() const { return environment.app->window(); }
    AppState& state() const { return environment.app->state(); }
    BiometricAuthManager& auth() const { return environment.app->authManager(); }
    SecuritySettings& security() const { return environment.app->securitySettings(); }
    // The cover on top at the centre of the window, or null when the content is reachable there.
    QWidget* topCover() const {
        // Takes the widget under the window's centre and climbs its parents until one is a
        // CoverOverlay. Reaching the top without one means no cover hides the centre.
        QWidget* widget = window().childAt(window().rect().center());
        while (widget != nullptr && qobject_cast<CoverOverlay*>(widget) == nullptr) widget = widget->parentWidget();
        return widget;
    }
    // Calls the state's handler directly, so a test picks phases without any window-system event.
    void phase(ScenePhase from, ScenePhase to) { state().handleScenePhaseChange(from, to); }

    ShellEnvironment environment;
};

// The expected order from the top is privacy, then lock, then migration, then the content.
TEST_F(RootWindowTest, CoversStackMigrationUnderLockUnderPrivacy) {
    start(SecurityPreferences{});
    showWindow();
    ASSERT_TRUE(state().isLocked()) << "security on with lock on launch: the launch locks";
    EXPECT_EQ(topCover(), window().lockScreen());

    state().setMigrating(true);
    EXPECT_TRUE(window().migrationOverlay()->isVisible());
    EXPECT_EQ(topCover(), window().lockScreen()) << "a migration while locked stays under the lock screen";

    phase(ScenePhase::active, ScenePhase::inactive);
    EXPECT_EQ(topCover(), window().privacyOverlay()) << "inactive and locked: privacy covers the lock screen";
    phase(ScenePhase::inactive, ScenePhase::active);
    EXPECT_FALSE(window().privacyOverlay()->isVisible());
    EXPECT_EQ(topCover(), window().lockScreen()) << "activation removes privacy, the lock stays";

    // Unlocking leaves migration as the top cover, and ending the migration leaves none.
    auth().setUnlocked(true);
    EXPECT_EQ(topCover(), window().migrationOverlay());
    state().setMigrating(false);
    EXPECT_EQ(topCover(), nullptr);
}

TEST_F(RootWindowTest, PrivacyAndMigrationCoversShowTheirTexts) {
    start(SecurityPreferences{});
    showWindow();
    EXPECT_EQ(findByName<QLabel>(window().privacyOverlay(), "privacyTitle")->text(), "Tolvo");
    EXPECT_EQ(findByName<QLabel>(window().migrationOverlay(), "migrationTitle")->text(), "Migrating Data...");
    EXPECT_EQ(findByName<QLabel>(window().migrationOverlay(), "migrationMessage")->text(),
              "Please wait while we update your data to the new format");
}

TEST_F(RootWindowTest, AnUnlockedStartMakesNoCoverNorTheSyncPill) {
    start(SecurityPreferences{.onLaunch = false});
    showWindow();
    ASSERT_FALSE(state().isLocked());
    // Looked for among the window's children: the accessors would make them.
    EXPECT_EQ(window().findChild<LockScreen*>(), nullptr);
    EXPECT_EQ(window().findChild<PrivacyOverlay*>(), nullptr);
    EXPECT_EQ(window().findChild<MigrationOverlay*>(), nullptr);
    EXPECT_EQ(window().findChild<QWidget*>("syncPill"), nullptr);

    phase(ScenePhase::active, ScenePhase::inactive);
    auto* privacy = window().findChild<PrivacyOverlay*>();
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(topCover(), privacy);
    phase(ScenePhase::inactive, ScenePhase::active);
    EXPECT_EQ(window().findChild<PrivacyOverlay*>(), privacy) << "once made, a cover stays";
    EXPECT_EQ(topCover(), nullptr);
}

TEST_F(RootWindowTest, ACoverMadeWhileLockedIsSealedAndTakesNeitherInputNorTheFocus) {
    start(SecurityPreferences{});
    showWindow();
    ASSERT_TRUE(state().isLocked());
    ASSERT_EQ(window().findChild<MigrationOverlay*>(), nullptr);
    // The focus held while locked, which creating the migration cover must not take away.
    QWidget* focus = window().focusWidget();
    ASSERT_NE(focus, nullptr);

    state().setMigrating(true);
    MigrationOverlay* migration = window().migrationOverlay();
    EXPECT_TRUE(migration->isVisible());
    EXPECT_TRUE(AccessibilitySeal::isSealed(migration)) << "below the lock, sealed like the content";
    EXPECT_FALSE(migration->isEnabled());
    EXPECT_EQ(window().focusWidget(), focus) << "the lock keeps the focus";
    EXPECT_EQ(topCover(), window().lockScreen());

    auth().setUnlocked(true);
    EXPECT_FALSE(AccessibilitySeal::isSealed(migration));
    EXPECT_TRUE(migration->isEnabled());
    EXPECT_EQ(topCover(), migration);
}

// One row of the phase table: the preferences (nullopt means a first launch with security off),
// the phase moves applied in order after unlocking, and the expected lock, privacy cover,
// backgrounded flag, and whether a last-active time was stored.
struct PhaseCase {
    const char* name;
    std::optional<SecurityPreferences> security;
    std::vector<std::pair<ScenePhase, ScenePhase>> moves;
    bool locked;
    bool privacy;
    bool backgrounded;
    bool lastActiveTimeWritten;
};

void PrintTo(const PhaseCase& test, std::ostream* out) { *out << test.name; }

class ScenePhaseTable : public RootWindowTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(ScenePhaseTable, PhasesDriveTheLockAndThePrivacyCover) {
    const PhaseCase& test = GetParam();
    start(test.security);
    if (state().isLocked()) auth().setUnlocked(true); // start from an unlocked application
    for (const auto& [from, to] : test.moves) phase(from, to);
    EXPECT_EQ(state().isLocked(), test.locked);
    EXPECT_EQ(window().lockScreen()->isVisibleTo(&window()), test.locked);
    EXPECT_EQ(state().showPrivacyScreen(), test.privacy);
    EXPECT_EQ(window().privacyOverlay()->isVisibleTo(&window()), test.privacy);
    EXPECT_EQ(state().hasBeenBackgrounded(), test.backgrounded);
    // Any positive time counts, so a row checks only whether the time was written, not its value.
    EXPECT_EQ(security().lastActiveTime() > 0, test.lastActiveTimeWritten);
}

using P = ScenePhase;
const SecurityPreferences securityOn{};
// Positional fields are enabled, onLaunch, onBackground and timeout; here background locking is
// off.
const SecurityPreferences noBackgroundLock{true, true, false, "Immediate"};
// With a five-minute timeout a quick return falls within it and stays unlocked, yet the
// last-active time is still written.
const SecurityPreferences fiveMinutes{true, true, true, "5 Minutes"};

// Traced row: in securityOnBackground, active to inactive shows privacy; inactive to background
// locks, marks the app backgrounded and writes the time. Returning to active (securityOnBackAgain)
// drops privacy but keeps the lock. In noBackgroundLockBack the return is an activation while
// unlocked, so backgrounded is cleared.
INSTANTIATE_TEST_SUITE_P(
    Moves, ScenePhaseTable,
    ::testing::Values(
        PhaseCase{"securityOffInactive", std::nullopt, {{P::active, P::inactive}}, false, false, false, false},
        PhaseCase{"securityOffBackground", std::nullopt, {{P::active, P::background}}, false, false, true, false},
        PhaseCase{"securityOnInactive", securityOn, {{P::active, P::inactive}}, false, true, false, false},
        PhaseCase{
            "securityOnBackground", securityOn, {{P::active, P::inactive}, {P::inactive, P::background}}, true, true, true, true},
        PhaseCase{
            "securityOnBackAgain", securityOn, {{P::active, P::background}, {P::background, P::active}}, true, false, true, true},
        PhaseCase{"noBackgroundLock", noBackgroundLock, {{P::active, P::background}}, false, false, true, false},
        PhaseCase{"noBackgroundLockBack",
                  noBackgroundLock,
                  {{P::active, P::background}, {P::background, P::active}},
                  false,
                  false,
                  false,
                  false},
        PhaseCase{"gracePeriodNotOver",
                  fiveMinutes,
                  {{P::active, P::background}, {P::background, P::active}},
                  false,
                  false,
                  false,
                  true}),
    [](const auto& row) { return std::string(row.param.name); });

// Each restart resets the app first, so start writes fresh preferences into the same home before
// the next launch.
TEST_F(RootWindowTest, LockOnLaunchDecidesWhetherALaunchLocks) {
    start(SecurityPreferences{true, false, true, "Immediate"});
    EXPECT_FALSE(state().isLocked());
    environment.app.reset();
    start(SecurityPreferences{true, true, true, "Immediate"});
    EXPECT_TRUE(state().isLocked());
    environment.app.reset();
    // Removing the settings file makes the next start a first launch.
    std::filesystem::remove(environment.home.path() / "Tolvo.conf");
    start(std::nullopt);
    EXPECT_FALSE(state().isLocked()) << "security is off on a first launch";
}

TEST_F(RootWindowTest, TheLockAppliesOnReturnOnceTheTimeoutHasRunOut) {
    start(SecurityPreferences{true, true, true, "1 Minute"});
    auth().setUnlocked(true);
    phase(P::active, P::background);
    EXPECT_FALSE(state().isLocked());
    // The application went to the background more than a minute ago.
    QSettings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat)
        .setValue("security.lastActiveTime", SecuritySettings::systemTime() - 61);
    phase(P::background, P::inactive);
    EXPECT_TRUE(state().showPrivacyScreen());
    phase(P::inactive, P::active);
    EXPECT_TRUE(state().isLocked());
    EXPECT_FALSE(state().showPrivacyScreen());
    EXPECT_TRUE(state().hasBeenBackgrounded()) << "cleared only by an activation while unlocked";
}

TEST_F(RootWindowTest, AnUnlockAfterABackgroundLockHoldsThroughLaterActivations) {
    // With Immediate the backdating changes nothing; with 1 Minute it puts the return past the
    // timeout. Either way the return locks, and after the unlock a plain inactive and active round
    // trip must not lock again.
    for (const char* timeout : {"Immediate", "1 Minute"}) {
        // Resets so each timeout starts a fresh application on the same home.
        environment.app.reset();
        start(SecurityPreferences{true, true, true, timeout});
        auth().setUnlocked(true);
        phase(P::active, P::background);
        QSettings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat)
            .setValue("security.lastActiveTime", SecuritySettings::systemTime() - 61);
        phase(P::background, P::active);
        ASSERT_TRUE(state().isLocked()) << timeout;
        auth().setUnlocked(true);
        phase(P::active, P::inactive);
        phase(P::inactive, P::active);
        EXPECT_FALSE(state().isLocked()) << timeout;
    }
}

TEST_F(RootWindowTest, NothingBehindACoverTakesClicksOrShortcuts) {
    start(SecurityPreferences{});
    makeProject(*environment.app->services().modelContext, "Web", 0);
    showWindow();
    auto* page = window().projectList();
    int pushes = 0;
    QObject::connect(page, &ProjectListPage::projectChosen, [&] { ++pushes; });
    // A second page makes the depth 2, so a Back shortcut that got through would show as depth 1.
    auto* extra = new Page(environment.app->services());
    window().navigationStack()->push(extra);
    ASSERT_EQ(window().navigationStack()->depth(), 2);

    // Locked: Back's shortcut, the search field and the list are out of reach.
    ASSERT_TRUE(state().isLocked());
    QTest::keyClick(&window(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window().navigationStack()->depth(), 2);
    // Pops directly so the project list is the visible page for the search and click checks below.
    window().navigationStack()->pop();
    auto* search = findByName<QLineEdit>(page, "projectSearchField");
    QTest::keyClicks(search, "typed");
    EXPECT_TRUE(search->text().isEmpty());
    // If the click reached the list, a click at the centre would choose the Web project and count
    // a push.
    QTest::mouseClick(&window(), Qt::LeftButton, {}, window().rect().center());
    EXPECT_EQ(pushes, 0);

    // Privacy over an unlocked window blocks just the same.
    auth().setUnlocked(true);
    phase(P::active, P::inactive);
    ASSERT_EQ(topCover(), window().privacyOverlay());
    QTest::keyClicks(search, "typed");
    EXPECT_TRUE(search->text().isEmpty());

    phase(P::inactive, P::active);
    QTest::keyClicks(search, "typed");
    EXPECT_EQ(search->text(), "typed");
}

TEST_F(RootWindowTest, OpenSheetsAreHiddenWhileCoveredAndComeBackAfter) {
    start(SecurityPreferences{});
    auth().setUnlocked(true);
    showWindow();
    auto* sheet = new SheetDialog(new Page(environment.app->services()), &window());
    sheet->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    // Locking hides the sheet; the lock's own password dialog, opened afterwards, stays.
    phase(P::active, P::background);
    ASSERT_TRUE(state().isLocked());
    EXPECT_FALSE(sheet->isVisible());
    // A dialog opened after the lock represents the lock's password dialog, which the lock must
    // leave shown.
    auto* lockOwn = new QDialog(&window());
    lockOwn->show();

    // Privacy over the lock hides the lock's dialog too; activation brings only that one back.
    phase(P::background, P::inactive);
    EXPECT_FALSE(lockOwn->isVisible());
    phase(P::inactive, P::active);
    EXPECT_TRUE(lockOwn->isVisible());
    EXPECT_FALSE(sheet->isVisible()) << "the sheet waits for the unlock";
    lockOwn->close();

    auth().setUnlocked(true);
    EXPECT_TRUE(sheet->isVisible());
    // Zero hidden windows after the unlock shows the shield brought back every window it hid.
    EXPECT_EQ(window().windowShield().hiddenWindowCount(), 0);

    // Privacy alone hides and restores the same way.
    phase(P::active, P::inactive);
    EXPECT_FALSE(sheet->isVisible());
    phase(P::inactive, P::active);
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
}

TEST_F(RootWindowTest, PagesWhoseRecordIsGoneClose) {
    start();
    auto made = makeProject(*environment.app->services().modelContext, "Web", 0);
    // Reports its record gone once the project is deleted or has no model context.
    class ProjectPage : public Page {
    public:
        ProjectPage(const AppServices& services, std::shared_ptr<Project> project)
            : Page(services), project_(std::move(project)) {}
        bool isRecordGone() const override { return project_->isDeleted() || project_->modelContext() == nullptr; }

    private:
        std::shared_ptr<Project> project_;
    };
    auto* stack = window().navigationStack();
    stack->push(new ProjectPage(environment.app->services(), made.project));
    // A second container opened on the same store file deletes the project outside the
    // application's own context.
    ModelContainer other(ModelConfiguration::file(environment.storePath()));
    auto theirs = other.mainContext().fetch<Project>().front();
    other.mainContext().remove(theirs);
    other.mainContext().save();
    EXPECT_EQ(stack->depth(), 2) << "nothing is merged before the watcher's tick";
    // Merging the external change is what closes the page, taking the depth back to 1.
    ASSERT_TRUE(environment.mergeExternalChanges());
    EXPECT_EQ(stack->depth(), 1);
}

TEST_F(RootWindowTest, ALockedOrCoveredWindowIsTitledOnlyWithTheApplicationsName) {
    start(SecurityPreferences{});
    showWindow();
    ASSERT_TRUE(state().isLocked());
    EXPECT_EQ(window().windowTitle(), "Tolvo") << "locked at launch";
    auth().setUnlocked(true);
    EXPECT_EQ(window().windowTitle(), "Projects");

    auto* page = new Page(environment.app->services());
    page->setTitle("Acme Web");
    window().navigationStack()->push(page);
    EXPECT_EQ(window().windowTitle(), "Acme Web");

    phase(P::active, P::background);
    ASSERT_TRUE(state().isLocked());
    EXPECT_EQ(window().windowTitle(), "Tolvo");
    page->setTitle("Acme Web (renamed)");
    EXPECT_EQ(window().windowTitle(), "Tolvo") << "a title change behind the lock stays hidden";
    phase(P::background, P::active);
    auth().setUnlocked(true);
    EXPECT_EQ(window().windowTitle(), "Acme Web (renamed)") << "the page's current title comes back";

    // The privacy cover over an unlocked window hides the title just the same.
    phase(P::active, P::inactive);
    EXPECT_EQ(window().windowTitle(), "Tolvo");
    phase(P::inactive, P::active);
    EXPECT_EQ(window().windowTitle(), "Acme Web (renamed)");
}

TEST_F(RootWindowTest, DestroyingTheShownWindowLeavesTheApplicationStateAlone) {
    // Security on, unlocked, lock at once in the background: if tearing the window down counted as
    // going to the background, the state would lock and call into the half-destroyed window.
    start(SecurityPreferences{});
    auth().setUnlocked(true);
    showWindow();
    int lockChanges = 0;
    int privacyChanges = 0;
    QObject::connect(&state(), &AppState::isLockedChanged, [&] { ++lockChanges; });
    QObject::connect(&state(), &AppState::showPrivacyScreenChanged, [&] { ++privacyChanges; });
    // Resetting the app destroys the shown window; neither the lock signal nor the privacy signal
    // may fire while that happens.
    environment.app.reset();
    EXPECT_EQ(lockChanges, 0);
    EXPECT_EQ(privacyChanges, 0);
}

TEST_F(RootWindowTest, AStoreOutsideTheSharedFileIsAnnounced) {
    environment.start();
    // The default configuration uses the shared file, so no banner is made.
    EXPECT_EQ(window().storeWarningBanner(), nullptr) << "no banner over the shared file";
    environment.app.reset();

    auto configuration = environment.configuration();
    // Only an in-memory candidate is offered, so the store ends up outside the shared file and the
    // banner text mentions memory.
    configuration.storeCandidates = {{StoreLocation::inMemory, ModelConfiguration::inMemory()}};
    TolvoApplication app(std::move(configuration));
    ASSERT_NE(app.window().storeWarningBanner(), nullptr);
    EXPECT_TRUE(app.window().storeWarningBanner()->text().contains("memory"));
    app.window().show();
    EXPECT_TRUE(app.window().storeWarningBanner()->isVisible());
}

TEST(RootWindowSize, TheFirstSizeIsTheUsualOneWhereItFitsAndNeverBelowTheMinimum) {
    struct Case {
        QSize available;
        QSize expected;
    };
    // Width and height are judged separately. For 853x533 only the height shrinks. For 640x360 the
    // width becomes 624 while the height stops at the 450 minimum. An empty size falls back to
    // 700x600.
    const Case cases[] = {
        {QSize(1920, 1040), QSize(700, 600)},
        {QSize(853, 533), QSize(700, 485)}, // 1280x800 at a scale of 1.5, a panel taking nothing
        {QSize(640, 360), QSize(624, 450)}, // lower than the minimum: the minimum height
        {QSize(), QSize(700, 600)},         // no screen known
    };
    for (const Case& c : cases)
        EXPECT_EQ(RootWindow::firstSize(c.available), c.expected) << c.available.width() << "x" << c.available.height();
}

// Also run at a scale of 1.5 on an 800-pixel-high screen (the test RootWindowAtScale).
TEST_F(RootWindowTest, TheFirstWindowFitsTheScreen) {
    start();
    showWindow();
    const QScreen* screen = window().screen();
    ASSERT_NE(screen, nullptr);
    // The device pixel ratio is checked only when QT_SCALE_FACTOR is set.
    if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty()) {
        EXPECT_DOUBLE_EQ(window().devicePixelRatioF(), scale.toDouble()) << "the scale is in effect";
    }
    const QRect available = screen->availableGeometry();
    // Frame geometry includes the decorations, so the whole window, not just its client area, must
    // fit the available geometry.
    EXPECT_LE(window().frameGeometry().width(), available.width());
    EXPECT_LE(window().frameGeometry().height(), available.height());
}

// A minimised window maps to background whatever the Qt state, and hidden or suspended states map
// to background too.
TEST(ScenePhaseMapping, QtStatesAndAMinimisedWindowMapToPhases) {
    EXPECT_EQ(scenePhaseFor(Qt::ApplicationActive, false), ScenePhase::active);
    EXPECT_EQ(scenePhaseFor(Qt::ApplicationInactive, false), ScenePhase::inactive);
    EXPECT_EQ(scenePhaseFor(Qt::ApplicationHidden, false), ScenePhase::background);
    EXPECT_EQ(scenePhaseFor(Qt::ApplicationSuspended, false), ScenePhase::background);
    EXPECT_EQ(scenePhaseFor(Qt::ApplicationActive, true), ScenePhase::background);
    EXPECT_EQ(scenePhaseFor(Qt::ApplicationInactive, true), ScenePhase::background);
}

TEST(ScenePhaseMonitorTest, MinimisingAndHidingTheWindowIsTheBackground) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ScenePhaseMonitor monitor(&window);
    QSignalSpy changes(&monitor, &ScenePhaseMonitor::phaseChanged);
    // The starting phase must not be background, or the first change checked below could not be a
    // move to background.
    const ScenePhase start = monitor.phase();
    ASSERT_NE(start, ScenePhase::background);

    // Minimising goes through the window system, hence the wait of up to two seconds; hiding,
    // below, is checked at once.
    window.showMinimized();
    EXPECT_TRUE(waitUntil([&] { return monitor.phase() == ScenePhase::background; }, std::chrono::seconds(2)));
    window.showNormal();
    EXPECT_TRUE(waitUntil([&] { return monitor.phase() != ScenePhase::background; }, std::chrono::seconds(2)));
    window.hide();
    EXPECT_EQ(monitor.phase(), ScenePhase::background);
    // At least three changes are expected: to background, back again, and to background on hide.
    // Only the first is checked by value, its arguments being the old phase and then the new one.
    ASSERT_GE(changes.count(), 3);
    EXPECT_EQ(changes.at(0).at(0).value<ScenePhase>(), start);
    EXPECT_EQ(changes.at(0).at(1).value<ScenePhase>(), ScenePhase::background);
}

} // namespace
} // namespace tolvo::app
