#include <QTimer>

#include "TestDoubles/ShellEnvironment.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"

namespace tolvo::app {
namespace {

using testing::makeProject;

TEST(StoreWatcherTest, EachTickOfItsTimerMergesWhatAnotherConnectionCommitted) {
    tolvo::testing::TemporaryFolder folder;
    const auto file = folder.path() / "default.store";
    ModelContainer ours(ModelConfiguration::file(file));
    ModelContainer theirs(ModelConfiguration::file(file));

    QTimer timer;
    timer.setInterval(std::chrono::hours(24));
    StoreWatcher watcher(ours.mainContext(), &timer);
    EXPECT_TRUE(timer.isActive()) << "the watcher starts the timer it is given";

    makeProject(theirs.mainContext(), "From MCP", 1);
    EXPECT_EQ(ours.mainContext().fetchCount<Project>(), 0u);
    // One tick, without waiting for the timer.
    ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection));
    EXPECT_EQ(ours.mainContext().fetchCount<Project>(), 1u);
    EXPECT_FALSE(watcher.poll()) << "nothing new since";
}

TEST(StoreWatcherTest, WithoutATimerItTicksEverySecondOnItsOwn) {
    ModelContainer store(ModelConfiguration::inMemory());
    StoreWatcher watcher(store.mainContext());
    ASSERT_NE(watcher.timer(), nullptr);
    EXPECT_TRUE(watcher.timer()->isActive());
    EXPECT_EQ(watcher.timer()->intervalAsDuration(), StoreWatcher::defaultInterval);
}

} // namespace
} // namespace tolvo::app
