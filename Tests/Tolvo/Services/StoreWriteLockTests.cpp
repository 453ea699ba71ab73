#include <chrono>
#include <optional>

#include <sqlite3.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Platform/Sqlite.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {
namespace {

using namespace std::chrono_literals;

// A store file, another connection to it that holds the write lock, and the screen's lock over work
// run by hand.
struct LockFixture {
    LockFixture() {
        auto configuration = ModelConfiguration::file(folder.path() / "default.store");
        configuration.busyTimeout = 100ms;
        container = std::make_unique<ModelContainer>(configuration);
    }
    platform::SqliteDatabase holdLock() const {
        auto other = platform::SqliteDatabase::open((folder.path() / "default.store").string(), SQLITE_OPEN_READWRITE);
        other.execute("BEGIN IMMEDIATE");
        return other;
    }

    tolvo::testing::TemporaryFolder folder;
    std::unique_ptr<ModelContainer> container;
    ManualBackgroundWork background;
};

// A free lock is taken at once and the write called right away; a taken one is waited for on a
// worker, and past the limit the write is called without it, with the reason.
TEST(StoreWriteLock, TakesAFreeLockAtOnceWaitsOffTheCallerForATakenOneAndGivesUpAtTheLimit) {
    LockFixture f;
    StoreWriteLock lock(f.container->mainContext(), &f.background);
    QSignalSpy waiting(&lock, &StoreWriteLock::waitingChanged);

    int calls = 0;
    std::optional<QString> error;
    const auto write = [&](StoreWriteLock::Held held) {
        ++calls;
        error = held ? std::nullopt : std::optional<QString>(held.error());
        if (held) {
            EXPECT_TRUE(f.container->mainContext().inWriteTransaction());
        }
    };

    ASSERT_TRUE(lock.whenHeld(write));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_FALSE(f.container->mainContext().inWriteTransaction()) << "the transaction ends with the write";
    EXPECT_EQ(waiting.count(), 0) << "nothing to say when nothing waited";

    {
        auto other = f.holdLock();
        ASSERT_TRUE(lock.whenHeld(write));
        EXPECT_EQ(calls, 1) << "not called while another program holds the lock";
        EXPECT_TRUE(lock.isWaiting());
        EXPECT_FALSE(lock.whenHeld(write)) << "one write at a time";
        other.execute("ROLLBACK");
        f.background.runAll();
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(error, std::nullopt) << "had once the other program let go";
        EXPECT_FALSE(lock.isWaiting());
    }
    ASSERT_EQ(waiting.count(), 2);
    EXPECT_TRUE(waiting.at(0).at(0).toBool());
    EXPECT_FALSE(waiting.at(1).at(0).toBool());

    const auto other = f.holdLock();
    ASSERT_TRUE(lock.whenHeld(write));
    f.background.runAll(); // the worker waits out the limit
    EXPECT_EQ(calls, 3);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(lock.isWaiting());
}

// A screen that closed while its write waited is never called back.
TEST(StoreWriteLock, AWriteOfAScreenThatClosedIsDropped) {
    LockFixture f;
    auto lock = std::make_unique<StoreWriteLock>(f.container->mainContext(), &f.background);
    auto other = f.holdLock();
    bool called = false;
    ASSERT_TRUE(lock->whenHeld([&](StoreWriteLock::Held) { called = true; }));
    lock.reset();
    other.execute("ROLLBACK");
    f.background.runAll();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace tolvo::app
