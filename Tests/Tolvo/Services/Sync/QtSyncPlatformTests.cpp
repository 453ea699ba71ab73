/*
 * Checks two platform pieces that sync uses in the Qt build: the main-thread scheduler and the
 * network monitor loaded from a separate module. Reports reach the caller later through the event
 * loop, never inside schedule() or start(), and cancel() stops a pending report from arriving.
 * When the module cannot be loaded, the monitor still reports the network as usable and writes the
 * reason to stderr only once.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "Tolvo/Services/MainThreadScheduler.hpp"
#include "Tolvo/Services/Sync/NetworkMonitor.hpp"
#include "MappedFiles.hpp"
#include "UnloadableModules.hpp"

using tolvo::app::ModuleNetworkMonitor;
using tolvo::app::networkMonitorModulePath;
using tolvo::app::QtMainThreadScheduler;
using tolvo::testing::isMapped;
namespace fs = std::filesystem;

TEST(QtMainThreadScheduler, RunsLaterOnTheEventLoopNeverInsideTheCall) {
    QtMainThreadScheduler scheduler;
    int runs = 0;
    // Even a zero delay does not run inside schedule(); qWaitFor spins the event loop for up to 5
    // s until the job has run.
    scheduler.schedule(std::chrono::milliseconds(0), [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
}

// Through the module as the programs load it, beside the test program's binary.
TEST(ModuleNetworkMonitor, ReportsTheCurrentPathAfterStartAndNothingOnceCancelled) {
    // stderr is captured so the end can check that a module that did load writes no "not loaded"
    // notice. isMapped confirms that the library was really mapped into the process.
    ASSERT_TRUE(fs::is_regular_file(networkMonitorModulePath())) << networkMonitorModulePath();
    ::testing::internal::CaptureStderr();
    ModuleNetworkMonitor monitor(networkMonitorModulePath());
    int updates = 0;
    monitor.start([&](bool) { ++updates; });
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return updates >= 1; }, 5000));
    EXPECT_TRUE(isMapped(networkMonitorModulePath().filename().string()));

    ModuleNetworkMonitor cancelled(networkMonitorModulePath());
    int late = 0;
    cancelled.start([&](bool) { ++late; });
    // Cancelled right after start, before the event loop has delivered anything; processing events
    // afterwards shows that no report arrives.
    cancelled.cancel();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("not loaded"), std::string::npos);
}

// Whatever keeps the module out, sync goes on with the path taken as usable, and the reason is given
// once however often the monitor is started again.
TEST(ModuleNetworkMonitor, AModuleThatDoesNotLoadIsReportedOnceAndThePathTakenAsUsable) {
    // Five paths that cannot be loaded: a missing file, a file that is not a library, a library
    // without the entry point, a bare file name and an empty path.
    const tolvo::testing::UnloadableModules unloadable;
    const struct {
        const char* name;
        fs::path path;
    } cases[] = {
        {"missing", unloadable.missing},
        {"not a library", unloadable.notALibrary},
        {"no entry point", unloadable.cLibrary},
        {"relative path", networkMonitorModulePath().filename()},
        {"no path", fs::path()},
    };
    for (const auto& c : cases) {
        ModuleNetworkMonitor monitor(c.path);
        std::vector<bool> updates;
        ::testing::internal::CaptureStderr();
        // The first start reports true on a later turn of the event loop.
        monitor.start([&](bool satisfied) { updates.push_back(satisfied); });
        EXPECT_TRUE(updates.empty()) << c.name << ": reported inside start()";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !updates.empty(); }, 5000)) << c.name;

        // Cancelled before its report: nothing comes.
        monitor.cancel();
        monitor.start([&](bool satisfied) { updates.push_back(satisfied); });
        monitor.cancel();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // The start/cancel pair before this delivers nothing, so this third start brings the
        // second report and updates ends as {true, true}.
        monitor.start([&](bool satisfied) { updates.push_back(satisfied); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return updates.size() >= 2; }, 5000)) << c.name;
        QCoreApplication::processEvents();
        const std::string reported = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(updates, std::vector<bool>({true, true})) << c.name;
        const std::string notice = "network library was not loaded";
        const auto first = reported.find(notice);
        EXPECT_NE(first, std::string::npos) << c.name << ": " << reported;
        // Searching again from first + 1 finds any second copy of the notice written across the
        // three starts.
        EXPECT_EQ(reported.find(notice, first + 1), std::string::npos) << c.name << ": reported again: " << reported;
    }
}
