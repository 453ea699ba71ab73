/*
 * Tests pin down the contract of the two BackgroundWork implementations. The thread-pool one runs
 * the work on another thread and delivers its result back on the calling thread. The manual one
 * queues each job until the test drains it with runNext or runAll. Both drop the continuation once
 * its context QObject has been destroyed, but the work itself still runs to the end.
 */
#include <memory>
#include <atomic>
#include <optional>
#include <thread>

#include <QThreadPool>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Tolvo/Services/BackgroundWork.hpp"

namespace tolvo::app {
namespace {

TEST(BackgroundWorkTest, ThePoolRunsTheWorkOffTheCallingThreadAndContinuesOnIt) {
    ThreadPoolBackgroundWork background;
    QObject context;
    const std::thread::id gui = std::this_thread::get_id();
    std::thread::id worker;
    std::optional<int> received;
    std::thread::id continuation;
    background.run<int>(
        &context,
        [&worker] {
            worker = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            received = value;
            continuation = std::this_thread::get_id();
        });
    // qWaitFor spins this thread's event loop for up to 5000 ms, which is how the continuation
    // arrives here; the thread ids then prove where each part ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 5000));
    EXPECT_EQ(*received, 42);
    EXPECT_NE(worker, gui);
    EXPECT_EQ(continuation, gui);
}

TEST(BackgroundWorkTest, NoContinuationReachesADestroyedContext) {
    // The same scenario runs against both implementations through the base reference; only the
    // pool's work spins, because the manual work runs only inside runAll.
    for (const bool pool : {true, false}) {
        ThreadPoolBackgroundWork threads;
        ManualBackgroundWork manual;
        BackgroundWork& background = pool ? static_cast<BackgroundWork&>(threads) : manual;
        auto context = std::make_unique<QObject>();
        bool workRan = false;
        bool continued = false;
        std::atomic<bool> release{false};
        background.start(
            context.get(),
            [&] {
                while (pool && !release) std::this_thread::yield();
                workRan = true;
            },
            [&] { continued = true; });
        // The context dies while the pool's work is still held at its spin loop, so any result can
        // only come back after its receiver is gone.
        context.reset();
        release = true;
        if (pool) {
            // waitForDone lets the work finish, then processEvents delivers whatever was posted,
            // so a continuation that was not dropped would set continued.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        } else {
            EXPECT_EQ(manual.pending(), 1);
            manual.runAll();
        }
        EXPECT_TRUE(workRan) << "the work itself is never abandoned half-way";
        EXPECT_FALSE(continued);
    }
}

TEST(BackgroundWorkTest, ManualWorkWaitsUntilTheTestRunsIt) {
    ManualBackgroundWork background;
    QObject context;
    std::vector<int> order;
    background.run<int>(
        &context, [] { return 1; }, [&order](int v) { order.push_back(v); });
    background.run<int>(
        &context, [] { return 2; }, [&order](int v) { order.push_back(v); });
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(background.runNext());
    EXPECT_EQ(order, std::vector<int>{1});
    background.runAll();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(background.runNext());

    // Constructed with true, the manual runner runs work and continuation at once inside run, as
    // value shows right after the call.
    ManualBackgroundWork immediate(true);
    int value = 0;
    immediate.run<int>(
        &context, [] { return 7; }, [&value](int v) { value = v; });
    EXPECT_EQ(value, 7);
}

} // namespace
} // namespace tolvo::app
