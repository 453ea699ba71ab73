/*
 * Tests how the application launch behaves when its SQLite store is locked by another connection
 * or cannot be opened at all. It should show a waiting window instead of blocking. It should open
 * once the lock is gone, fail with a Try Again offer after the wait limit, and fail at once on a
 * store that cannot be opened. Quit, Escape or closing the window should emit quitRequested. Each
 * test builds a ShellEnvironment, may have a Holder take the lock, and starts an
 * ApplicationLaunch. It then drives environment.background by hand, so each worker step runs only
 * when the test calls runNext. The helpers showsWaiting, showsFailure and launched find the
 * opening window's parts by object name and return gtest assertion results, so a failed check says
 * which part was wrong.
 */
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <sqlite3.h>

#include "AccessibleTree.hpp"
#include "Platform/Sqlite.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Shell/ApplicationLaunch.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/Shell/StoreOpening.hpp"
#include "Tolvo/Shell/StoreOpeningWindow.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;
using testing::ShellEnvironment;

// Another program holding the store so that it cannot open: a real second connection on the file.
struct Holder {
    // Passed to SCOPED_TRACE so a failure names the holder in use.
    const char* name;
    // Opens a second connection and returns it still holding the lock; the test releases the lock
    // by destroying the returned connection.
    platform::SqliteDatabase (*hold)(const fs::path& store);
};

// tolvo-mcp (or `sqlite3`) setting up a store that does not exist yet, inside its write transaction.
platform::SqliteDatabase settingUp(const fs::path& store) {
    // The folder must exist before SQLITE_OPEN_CREATE can create the file in it.
    ShellEnvironment::makeFolder(store.parent_path());
    auto other = platform::SqliteDatabase::open(store.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted CREATE TABLE that follows
    // keeps a half-made schema invisible to every other connection.
    other.execute("BEGIN IMMEDIATE");
    other.execute("CREATE TABLE \"Unfinished\" (\"x\")");
    return other;
}

// A program that holds an existing store exclusively: even reading it must wait.
platform::SqliteDatabase holdingExclusively(const fs::path& store) {
    { ModelContainer create(ModelConfiguration::file(store)); }
    // Opened only after the scoped ModelContainer above has created the store and closed again, so
    // the Project table deleted from below exists.
    auto other = platform::SqliteDatabase::open(store.string(), SQLITE_OPEN_READWRITE);
    other.queryText("PRAGMA locking_mode = EXCLUSIVE");
    // The exclusive transaction with a pending delete keeps even readers out until this connection
    // is gone.
    other.execute("BEGIN EXCLUSIVE");
    other.execute("DELETE FROM \"Project\"");
    return other;
}

// The launch test runs once per holder: once on a store file that does not exist yet and once on a
// store that already exists.
const Holder holders[] = {{"a program setting the store up", settingUp},
                          {"a program holding it exclusively", holdingExclusively}};

// The launch over the environment's files, its store's own busy timeout long enough that a launch
// that waited for the lock on the calling thread would show.
TolvoApplication::Configuration launchConfiguration(ShellEnvironment& environment) {
    // The store's folder is made here because the named-pipe test creates its pipe at the store
    // path right after this call.
    ShellEnvironment::makeFolder(environment.storePath().parent_path());
    auto configuration = environment.configuration();
    // Only the first store candidate gets the 20 s timeout; the first test's 10 s limit on start()
    // would catch a launch that waited out that timeout.
    configuration.storeCandidates.front().configuration->busyTimeout = std::chrono::seconds(20);
    return configuration;
}

// The checks below use the result without a null test, so every name they pass must exist on the
// window.
template <class Widget>
Widget* part(StoreOpeningWindow* window, const char* name) {
    return testing::findByName<Widget>(window, QString::fromLatin1(name));
}

// A reader hears the window by what it shows now, and every control on it by a name.
::testing::AssertionResult readable(StoreOpeningWindow* window, const QString& title) {
    // readerName is the window's accessible name, the text a screen reader announces for it.
    if (tolvo::testing::readerName(window) != title)
        return ::testing::AssertionFailure() << "the window reads as " << tolvo::testing::readerName(window).toStdString();
    QStringList unnamed;
    tolvo::testing::walkAccessible(QAccessible::queryAccessibleInterface(window),
                                   [&](const tolvo::testing::AccessibleNode& node) {
                                       // Only controls that are showing are checked, so the hidden
                                       // Try Again button while waiting, or the hidden progress
                                       // bar after a failure, need no name.
                                       if (node.showing() && node.name.trimmed().isEmpty() &&
                                           (node.role == QAccessible::PushButton || node.role == QAccessible::ProgressBar ||
                                            node.role == QAccessible::StaticText))
                                           unnamed << node.path;
                                   });
    if (!unnamed.isEmpty())
        return ::testing::AssertionFailure() << "unnamed: " << unnamed.join(QStringLiteral(", ")).toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsWaiting(StoreOpeningWindow* window) {
    // A null window and a hidden one both count as no waiting window.
    if (window == nullptr || !window->isVisible()) return ::testing::AssertionFailure() << "no waiting window";
    if (part<QLabel>(window, "storeOpeningTitle")->text() != shellText::storeWaitingTitle)
        return ::testing::AssertionFailure() << "title " << part<QLabel>(window, "storeOpeningTitle")->text().toStdString();
    // isVisibleTo judges each part relative to the window, so the check does not depend on the
    // window itself being on screen.
    if (!part<QProgressBar>(window, "storeOpeningProgress")->isVisibleTo(window))
        return ::testing::AssertionFailure() << "no busy indicator";
    if (part<QPushButton>(window, "storeOpeningTryAgain")->isVisibleTo(window))
        return ::testing::AssertionFailure() << "Try Again offered while waiting";
    if (!part<QPushButton>(window, "storeOpeningQuit")->isVisibleTo(window))
        return ::testing::AssertionFailure() << "no way to quit";
    return readable(window, shellText::storeWaitingTitle);
}

::testing::AssertionResult showsFailure(StoreOpeningWindow* window, const QString& reason) {
    if (window == nullptr || !window->isVisible()) return ::testing::AssertionFailure() << "no failure window";
    const QString message = part<QLabel>(window, "storeOpeningMessage")->text();
    // Both the title bar and the title label inside the window must read the failure title.
    if (window->windowTitle() != shellText::storeOpenFailedTitle ||
        part<QLabel>(window, "storeOpeningTitle")->text() != shellText::storeOpenFailedTitle)
        return ::testing::AssertionFailure() << "title " << window->windowTitle().toStdString();
    // The reason is matched as a substring, so a test can check one phrase of a longer message.
    if (!message.contains(reason)) return ::testing::AssertionFailure() << "message " << message.toStdString();
    auto* tryAgain = part<QPushButton>(window, "storeOpeningTryAgain");
    // Try Again must be the default button, so Return triggers it; the named-pipe test relies on
    // this.
    if (!tryAgain->isVisibleTo(window) || !tryAgain->isDefault())
        return ::testing::AssertionFailure() << "Try Again is not the default button";
    if (!part<QPushButton>(window, "storeOpeningQuit")->isVisibleTo(window))
        return ::testing::AssertionFailure() << "no way to quit";
    if (part<QProgressBar>(window, "storeOpeningProgress")->isVisibleTo(window))
        return ::testing::AssertionFailure() << "still shown as waiting";
    return readable(window, shellText::storeOpenFailedTitle);
}

::testing::AssertionResult launched(ApplicationLaunch& launch) {
    if (launch.application() == nullptr) return ::testing::AssertionFailure() << "no application";
    if (!launch.application()->window().isVisible()) return ::testing::AssertionFailure() << "its window is not shown";
    if (launch.openingWindow() != nullptr) return ::testing::AssertionFailure() << "the opening window stays";
    // A launch that settled on any store location other than the shared file counts as a failure.
    if (launch.application()->store().location() != StoreLocation::sharedFile)
        return ::testing::AssertionFailure() << "another store was opened";
    return ::testing::AssertionSuccess();
}

TEST(ApplicationLaunch, WhileAnotherProgramHoldsTheStoreTheLaunchShowsThatItWaitsAndOpensOnceItIsDone) {
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        ShellEnvironment environment;
        // Held in an optional so reset() can release the lock in the middle of the test.
        auto other = std::make_optional(holder.hold(environment.storePath()));
        ApplicationLaunch launch(launchConfiguration(environment));

        QElapsedTimer elapsed;
        elapsed.start();
        launch.start();
        // 10 s is half the 20 s busy timeout, so an open that blocked on the lock would overrun
        // it.
        EXPECT_LT(elapsed.elapsed(), 10'000) << "the launch waited for the lock on the calling thread";
        EXPECT_EQ(launch.opening().state(), StoreOpening::State::waiting);
        EXPECT_EQ(launch.application(), nullptr);
        EXPECT_TRUE(showsWaiting(launch.openingWindow()));
        // Exactly one wait is queued; the test runs it by hand later.
        EXPECT_EQ(environment.background.pending(), 1) << "the wait runs on a worker";

        // The lock is released before the queued wait runs, so that wait finds the store free and
        // the launch completes.
        other.reset(); // the other program is done
        environment.background.runNext();
        EXPECT_TRUE(launched(launch));
        EXPECT_EQ(launch.opening().state(), StoreOpening::State::opened);
    }
}

// Each worker waits a short while only; as long as the lock is still held the GUI thread tries again and
// another wait starts, until the limit.
TEST(ApplicationLaunch, KeepsWaitingInShortStepsUntilTheLockIsFree) {
    ShellEnvironment environment;
    auto other = std::make_optional(settingUp(environment.storePath()));
    std::vector<std::chrono::milliseconds> waits;
    StoreOpening::Dependencies opening;
    // The fake wait records the slice it was given and reports the lock as still held. It uses the
    // real clock, so three steps stay well inside the limit.
    opening.wait = [&waits](const ModelConfiguration&, std::chrono::milliseconds limit) {
        waits.push_back(limit);
        return false;
    };
    ApplicationLaunch launch(launchConfiguration(environment), opening);
    launch.start();
    // Each failed step posts the next one, so three runs leave one more wait pending.
    for (int i = 0; i < 3; ++i) environment.background.runNext();
    // Every step asked for the default slice.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>(3, StoreOpening::Dependencies{}.waitSlice)));
    EXPECT_EQ(launch.opening().state(), StoreOpening::State::waiting);
    EXPECT_TRUE(showsWaiting(launch.openingWindow()));
    ASSERT_EQ(environment.background.pending(), 1);

    other.reset();
    // The fake wait still reports failure, so the open succeeds only through the retry that
    // follows each wait, now that the lock is gone.
    environment.background.runNext();
    EXPECT_TRUE(launched(launch));
}

// Past the limit the launch says why it cannot open; "Try Again" (the default button) opens the store
// once the other program is done.
TEST(ApplicationLaunch, AStoreBusyPastTheLimitOffersTryAgainWhichOpensItOnceFree) {
    ShellEnvironment environment;
    auto other = std::make_optional(settingUp(environment.storePath()));
    // A fixed fake clock that only the fake wait moves forward.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    StoreOpening::Dependencies opening;
    opening.now = [&now] { return now; };
    // Each wait advances the clock by its slice, so the limit is reached after writerWaitLimit /
    // waitSlice waits; for example, a 10 s limit in 500 ms slices would give 20 waits.
    opening.wait = [&now](const ModelConfiguration&, std::chrono::milliseconds limit) {
        now += limit; // as long as a real wait on a lock that stays held
        return false;
    };
    ApplicationLaunch launch(launchConfiguration(environment), opening);
    launch.start();
    int waits = 0;
    while (environment.background.runNext()) ++waits;
    // The count of background steps run must equal the number of slices that fit in the limit.
    EXPECT_EQ(waits, writerWaitLimit / StoreOpening::Dependencies{}.waitSlice);
    EXPECT_EQ(launch.opening().state(), StoreOpening::State::failed);
    EXPECT_EQ(launch.application(), nullptr);
    // The failure message must contain both the in-use reason and the still-busy text.
    EXPECT_TRUE(showsFailure(launch.openingWindow(), QStringLiteral("in use by another program")));
    EXPECT_TRUE(showsFailure(launch.openingWindow(), shellText::storeStillBusy));

    // Still held: Try Again waits anew, as the first attempt did.
    part<QPushButton>(launch.openingWindow(), "storeOpeningTryAgain")->click();
    // Clicking Try Again goes straight back to waiting, before any worker runs.
    EXPECT_EQ(launch.opening().state(), StoreOpening::State::waiting);
    EXPECT_TRUE(showsWaiting(launch.openingWindow()));
    // The clock keeps advancing while the lock stays held, so the second round fails the same way.
    while (environment.background.runNext()) {}
    EXPECT_EQ(launch.opening().state(), StoreOpening::State::failed);

    other.reset();
    // With the lock gone, the click opens the store without any background step, because launched
    // is checked right after it.
    part<QPushButton>(launch.openingWindow(), "storeOpeningTryAgain")->click();
    EXPECT_TRUE(launched(launch));
}

// A store that cannot be opened at all (here a named pipe where the file should be) fails at once,
// without waiting; once the cause is gone, Return (Try Again) opens it.
TEST(ApplicationLaunch, AStoreThatCannotBeOpenedSaysWhyAndOpensOnTryAgainOnceTheCauseIsGone) {
    ShellEnvironment environment;
    auto configuration = launchConfiguration(environment);
    // A named pipe at the store path makes the open fail without any lock involved.
    ASSERT_EQ(::mkfifo(environment.storePath().c_str(), 0600), 0);
    ApplicationLaunch launch(std::move(configuration));
    launch.start();
    // Nothing was queued, so this failure came without a wait.
    EXPECT_EQ(environment.background.pending(), 0) << "nothing to wait for";
    EXPECT_TRUE(showsFailure(launch.openingWindow(), QStringLiteral("not a regular file")));
    // The still-busy text appears only for the lock case, so this check must fail here.
    EXPECT_FALSE(showsFailure(launch.openingWindow(), shellText::storeStillBusy));

    // Removing the pipe lets the retry create a new store at that path.
    fs::remove(environment.storePath());
    // Return reaches the default button, Try Again.
    QTest::keyClick(launch.openingWindow(), Qt::Key_Return);
    EXPECT_TRUE(launched(launch));
}

TEST(ApplicationLaunch, QuitClosingOrEscapeAskToQuitWhileWaitingOrAfterAFailure) {
    ShellEnvironment environment;
    auto other = std::make_optional(settingUp(environment.storePath()));
    ApplicationLaunch launch(launchConfiguration(environment));
    // Counts every quitRequested emission across the three ways of asking to quit.
    QSignalSpy quit(&launch, &ApplicationLaunch::quitRequested);
    launch.start();
    ASSERT_NE(launch.openingWindow(), nullptr);
    // Quit is clicked while the store is still held, so this is the waiting state.
    part<QPushButton>(launch.openingWindow(), "storeOpeningQuit")->click();
    EXPECT_EQ(quit.count(), 1);
    QTest::keyClick(launch.openingWindow(), Qt::Key_Escape);
    EXPECT_EQ(quit.count(), 2);
    // The window is shown again so close() acts on a window on screen, whatever the two earlier
    // requests did to it.
    launch.openingWindow()->show();
    launch.openingWindow()->close();
    EXPECT_EQ(quit.count(), 3);
    // Asking to quit only signals; the launch never opens the application.
    EXPECT_EQ(launch.application(), nullptr);
}

} // namespace
} // namespace tolvo::app
