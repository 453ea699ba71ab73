#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <QTest>
#include <gtest/gtest.h>

#include "Tolvo/Services/BootClock.hpp"

namespace tolvo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The descriptors of this process that are timers on the clock since boot (clock id 7 in fdinfo).
std::set<std::string> bootClockTimerDescriptors() {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:[timerfd]") continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("clockid:", 0) == 0 && line.find('7') != std::string::npos) found.insert(entry.path().filename());
    }
    return found;
}

TEST(BootClock, TheClockRunsAtLeastAsFastAsTheMonotonicOne) {
    const auto bootBefore = bootClockNow();
    const auto steadyBefore = std::chrono::steady_clock::now();
    QTest::qWait(5);
    const auto boot = bootClockNow() - bootBefore;
    const auto steady = std::chrono::steady_clock::now() - steadyBefore;
    EXPECT_GE(boot + 1ms, steady);
    EXPECT_GT(bootClockNow(), 0ns);
}

TEST(BootClock, TheTimerIsOnTheClockThatRunsThroughASuspend) {
    const auto before = bootClockTimerDescriptors();
    BootClockTimer timer;
    EXPECT_EQ(bootClockTimerDescriptors().size(), before.size() + 1);
}

// The real timer, on short delays: the event loop is what delivers its call.
TEST(BootClock, TheTimerCallsOnceAfterItsDelayAndNotAfterStop) {
    BootClockTimer timer;
    int calls = 0;
    timer.start(10ms, [&] { ++calls; });
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 2000));
    EXPECT_FALSE(timer.isActive());
    QTest::qWait(30);
    EXPECT_EQ(calls, 1);

    timer.start(10ms, [&] { calls += 10; });
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    QTest::qWait(40);
    EXPECT_EQ(calls, 1);

    // A new start replaces the call still pending; a zero delay calls at the next turn of the loop,
    // and the call may start the timer again.
    timer.start(1h, [&] { calls += 100; });
    timer.start(0ms, [&] {
        ++calls;
        timer.start(0ms, [&] { ++calls; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 3; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace tolvo::app
