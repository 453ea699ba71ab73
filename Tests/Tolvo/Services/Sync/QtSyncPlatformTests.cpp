#include <optional>

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "Tolvo/Services/MainThreadScheduler.hpp"
#include "Tolvo/Services/Sync/NetworkMonitor.hpp"

using tolvo::app::QtMainThreadScheduler;
using tolvo::app::QtNetworkMonitor;

TEST(QtMainThreadScheduler, RunsLaterOnTheEventLoopNeverInsideTheCall) {
    QtMainThreadScheduler scheduler;
    int runs = 0;
    scheduler.schedule(std::chrono::milliseconds(0), [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
}

TEST(QtNetworkMonitor, ReportsTheCurrentPathAfterStartAndNothingOnceCancelled) {
    QtNetworkMonitor monitor;
    int updates = 0;
    monitor.start([&](bool) { ++updates; });
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return updates >= 1; }, 5000));

    QtNetworkMonitor cancelled;
    int late = 0;
    cancelled.start([&](bool) { ++late; });
    cancelled.cancel();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(late, 0);
}
