#include <QLabel>
#include <QMainWindow>

#include "TestDoubles/FakeSyncEnvironment.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/UI/CircularProgressView.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/SyncIndicator.hpp"

namespace tolvo::app {
namespace {

using namespace std::chrono_literals;
using tolvo::testing::ManualScheduler;
using Kind = SyncState::Kind;

class SyncIndicatorTest : public ::testing::Test {
protected:
    SyncIndicatorTest() {
        window.resize(700, 600);
        window.setCentralWidget(new QWidget);
        window.show();
        indicator = new SyncIndicator(&window, 0, scheduler);
        indicator->setCloudSyncAvailable(true);
    }

    QString title() const { return indicator->findChild<QLabel*>("syncPillTitle")->text(); }
    QString status() const { return indicator->findChild<QLabel*>("syncPillStatus")->text(); }
    bool textsShown() const { return indicator->findChild<QLabel*>("syncPillTitle")->isVisibleTo(indicator); }
    QWidget* pill() const { return indicator->findChild<QWidget*>("syncPill"); }
    // What the window shows: the pill on screen, and expanded or not.
    std::pair<bool, bool> shown() const { return {indicator->isVisible(), indicator->isVisible() && indicator->isExpanded()}; }

    QMainWindow window;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    SyncIndicator* indicator;
};

TEST_F(SyncIndicatorTest, EachStateHasItsTitleAndIcon) {
    struct Case {
        SyncState state;
        QString title;
        bool spinner;
        QColor color;
    };
    const Case cases[] = {
        {SyncState::syncing(0.3, "Checking for changes..."), "Syncing", true, Qt::white},
        {SyncState::completed(5), "Synced", false, QColor(0x34, 0xC7, 0x59)},
        {SyncState::error("Boom"), "Sync Error", false, QColor(0xFF, 0x3B, 0x30)},
        {SyncState::idle(), "Sync Ready", false, QColor(0x34, 0xC7, 0x59)},
        {SyncState::waitingForNetwork(), "No Connection", true, Qt::white},
        {SyncState::waitingForAccount(), "Sign In Required", true, Qt::white},
    };
    indicator->setSyncState(SyncState::syncing(0, "Checking iCloud..."));
    for (const Case& test : cases) {
        indicator->setSyncState(test.state);
        const auto look = SyncIndicator::lookOf(test.state.kind());
        EXPECT_EQ(look.title, test.title);
        EXPECT_EQ(title(), test.title);
        EXPECT_EQ(status(), test.state.displayText());
        EXPECT_EQ(!look.symbol.has_value(), test.spinner) << test.title.toStdString();
        EXPECT_EQ(indicator->findChild<QWidget*>("activitySpinner")->isVisibleTo(indicator), test.spinner);
        EXPECT_EQ(look.color, test.color) << test.title.toStdString();
    }
}

TEST_F(SyncIndicatorTest, FirstStateShowsThePillOnlyForWorkInProgress) {
    for (const SyncState& state : {SyncState::syncing(0, "x"), SyncState::waitingForNetwork(), SyncState::waitingForAccount()}) {
        SyncIndicator fresh(&window, 0, scheduler);
        fresh.setCloudSyncAvailable(true);
        fresh.setSyncState(state);
        EXPECT_TRUE(fresh.isVisible());
        EXPECT_TRUE(fresh.isExpanded());
    }
    for (const SyncState& state : {SyncState::idle(), SyncState::completed(3), SyncState::error("e")}) {
        SyncIndicator fresh(&window, 0, scheduler);
        fresh.setCloudSyncAvailable(true);
        fresh.setSyncState(state);
        EXPECT_FALSE(fresh.isVisible());
    }
}

TEST_F(SyncIndicatorTest, ACompletedSyncCollapsesAtOneAndAHalfSecondsAndLeavesAtThree) {
    indicator->setSyncState(SyncState::idle());
    indicator->setSyncState(SyncState::syncing(0, "Checking iCloud..."));
    EXPECT_EQ(shown(), std::make_pair(true, true));
    indicator->setSyncState(SyncState::completed(7));
    EXPECT_EQ(title(), "Synced");
    EXPECT_EQ(status(), "Synced 7 items");
    scheduler->advance(1499ms);
    EXPECT_EQ(shown(), std::make_pair(true, true));
    scheduler->advance(1ms);
    EXPECT_EQ(shown(), std::make_pair(true, false));
    EXPECT_FALSE(textsShown());
    scheduler->advance(1500ms);
    EXPECT_EQ(shown(), std::make_pair(false, false));
}

TEST_F(SyncIndicatorTest, PendingStepsOfACompletedSyncStillRunAfterANewSync) {
    indicator->setSyncState(SyncState::idle());
    indicator->setSyncState(SyncState::completed(1));
    scheduler->advance(1000ms);
    indicator->setSyncState(SyncState::syncing(0.1, "Checking iCloud..."));
    scheduler->advance(500ms);
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "collapsed at 1.5 s although syncing";
    scheduler->advance(1500ms);
    EXPECT_EQ(shown(), std::make_pair(false, false)) << "hidden at 3 s";
}

TEST_F(SyncIndicatorTest, IdleAfterErrorOrSignInKeepsThePillOtherwiseItLeaves) {
    indicator->setSyncState(SyncState::idle());
    for (const SyncState& before : {SyncState::error("Boom"), SyncState::waitingForAccount()}) {
        indicator->setSyncState(before);
        indicator->setSyncState(SyncState::idle());
        scheduler->advance(5s);
        EXPECT_EQ(shown(), std::make_pair(true, true));
        EXPECT_EQ(title(), "Sync Ready");
    }
    indicator->setSyncState(SyncState::syncing(0, "x"));
    indicator->setSyncState(SyncState::idle());
    EXPECT_EQ(shown(), std::make_pair(true, false)) << "collapses at once";
    scheduler->advance(499ms);
    EXPECT_TRUE(indicator->isVisible());
    scheduler->advance(1ms);
    EXPECT_FALSE(indicator->isVisible());
}

TEST_F(SyncIndicatorTest, TheRingShowsProgressAboveZeroOnly) {
    indicator->setSyncState(SyncState::syncing(0, "Checking iCloud..."));
    auto* ring = indicator->findChild<CircularProgressView*>("circularProgress");
    EXPECT_FALSE(ring->isVisibleTo(indicator));
    indicator->setSyncState(SyncState::syncing(0.42, "Syncing 3 items..."));
    EXPECT_TRUE(ring->isVisibleTo(indicator));
    EXPECT_EQ(ring->displayedNumber(), 42);
    EXPECT_EQ(status(), "Syncing 3 items... (42%)");
    ring->setProgress(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(ring->displayedNumber(), 0);
}

TEST_F(SyncIndicatorTest, AClickTogglesTheExpansionAndOnlyThePillTakesClicks) {
    indicator->setSyncState(SyncState::idle());
    indicator->setSyncState(SyncState::error("Boom"));
    indicator->setSyncState(SyncState::idle());
    indicator->toggleExpanded();
    ASSERT_FALSE(indicator->isExpanded());
    QTest::mouseClick(pill(), Qt::LeftButton, {}, pill()->rect().center());
    EXPECT_TRUE(indicator->isExpanded());
    EXPECT_EQ(pill()->width(), 280);
    EXPECT_GE(pill()->y(), window.centralWidget()->y()) << "under the toolbar, at the top of the content";
    EXPECT_EQ(pill()->geometry().center().x(), window.rect().center().x());
    QTest::mouseClick(pill(), Qt::LeftButton, {}, pill()->rect().center());
    EXPECT_FALSE(indicator->isExpanded());
    EXPECT_LT(pill()->width(), 280);
    // Beside the pill the window's content answers.
    EXPECT_NE(window.childAt(10, window.height() / 2), indicator);
    EXPECT_EQ(window.childAt(pill()->geometry().center()), pill());
}

TEST_F(SyncIndicatorTest, StaysHiddenWhileCloudSyncIsUnavailable) {
    indicator->setCloudSyncAvailable(false);
    indicator->setSyncState(SyncState::syncing(0, "x"));
    EXPECT_TRUE(indicator->showsPill());
    EXPECT_FALSE(indicator->isVisible());
    indicator->setCloudSyncAvailable(true);
    EXPECT_TRUE(indicator->isVisible());
}

TEST(SyncIndicatorInWindow, FollowsTheSyncServiceAndIsHiddenWithoutAnAccount) {
    testing::ShellEnvironment environment;
    auto& app = environment.start();
    environment.sync.scheduler->runDue();
    auto* indicator = app.window().syncIndicator();
    auto& context = *app.services().modelContext;
    app.syncService().checkAndSync(context);
    environment.sync.scheduler->runDue();
    EXPECT_EQ(indicator->syncState(), app.syncService().syncState());
    EXPECT_FALSE(indicator->isVisibleTo(&app.window())) << "no cloud account: no indicator";

    environment.app.reset();
    environment.sync.account->signedIn = true;
    auto& signedIn = environment.start();
    environment.sync.scheduler->runDue();
    signedIn.syncService().checkAndSync(*signedIn.services().modelContext);
    auto* shownIndicator = signedIn.window().syncIndicator();
    EXPECT_TRUE(shownIndicator->isVisibleTo(&signedIn.window()));
    EXPECT_EQ(shownIndicator->findChild<QLabel*>("syncPillTitle")->text(), "Syncing");
    environment.sync.scheduler->advance(5s);
    EXPECT_EQ(shownIndicator->syncState().kind(), Kind::completed);
    EXPECT_FALSE(shownIndicator->isVisibleTo(&signedIn.window())) << "gone 3 s after completing";
}

} // namespace
} // namespace tolvo::app
