#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <sqlite3.h>

#include "ChildProcess.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Platform/Sqlite.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Shell/SharedModelContainer.hpp"
#include "TolvoCore/Services/DataStore.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;

class SharedModelContainerTest : public ::testing::Test {
protected:
    // A path whose folder cannot be made: a plain file stands where the folder should be.
    fs::path unusablePath(const std::string& name) {
        const fs::path blocker = home.path() / (name + "-blocker");
        std::ofstream(blocker) << "not a folder";
        return blocker / "default.store";
    }
    std::vector<StoreCandidate> candidates(const fs::path& shared, const fs::path& automatic) {
        return {{StoreLocation::sharedFile, ModelConfiguration::file(shared)},
                {StoreLocation::automaticLocation, ModelConfiguration::file(automatic)},
                {StoreLocation::inMemory, ModelConfiguration::inMemory()}};
    }

    tolvo::testing::TemporaryHome home;
};

TEST_F(SharedModelContainerTest, TheSharedFileOpensWithoutAWarning) {
    auto store = SharedModelContainer::open(standardStoreCandidates());
    EXPECT_EQ(store.location(), StoreLocation::sharedFile);
    EXPECT_FALSE(store.fallbackWarning().has_value());
    EXPECT_TRUE(fs::exists(*store.container().configuration().url));
}

TEST_F(SharedModelContainerTest, WhenTheSharedStoreCannotBeOpenedBothProgramsUseTheFileTheBannerNames) {
    // A named pipe where the shared store should be: refused at once by both programs, never waited on.
    const fs::path shared = standardStoreCandidates().front().configuration->url.value();
    fs::create_directories(shared.parent_path());
    ASSERT_EQ(::mkfifo(shared.c_str(), 0600), 0);

    auto application = SharedModelContainer::open(standardStoreCandidates());
    std::ostringstream warnings;
    const auto server = DataStore::openSharedContainer(warnings);
    ASSERT_EQ(application.location(), StoreLocation::automaticLocation);
    const fs::path used = application.container().configuration().url.value();
    EXPECT_EQ(server->configuration().url, used) << "tolvo-mcp falls back to the same file";
    EXPECT_NE(warnings.str().find("not a regular file"), std::string::npos) << warnings.str();

    const QString banner = application.fallbackWarning().value();
    EXPECT_TRUE(banner.contains(QString::fromStdString(used.string()))) << banner.toStdString();
    EXPECT_TRUE(banner.contains("tolvo-mcp falls back to this same file")) << banner.toStdString();
    EXPECT_FALSE(banner.contains("do not see the projects kept there")) << banner.toStdString();
}

TEST_F(SharedModelContainerTest, FallsBackToTheAutomaticLocationThenToMemoryAndSaysSo) {
    const fs::path automatic = home.path() / "automatic" / "default.store";
    auto second = SharedModelContainer::open(candidates(unusablePath("shared"), automatic));
    EXPECT_EQ(second.location(), StoreLocation::automaticLocation);
    ASSERT_TRUE(second.fallbackWarning().has_value());
    EXPECT_TRUE(second.fallbackWarning()->contains(QString::fromStdString(automatic.string())));

    auto third = SharedModelContainer::open(candidates(unusablePath("shared2"), unusablePath("automatic")));
    EXPECT_EQ(third.location(), StoreLocation::inMemory);
    ASSERT_TRUE(third.fallbackWarning().has_value());
    EXPECT_TRUE(third.fallbackWarning()->contains("memory"));
}

TEST_F(SharedModelContainerTest, WhenNothingOpensTheLastErrorIsThrown) {
    EXPECT_THROW(SharedModelContainer::open({{StoreLocation::sharedFile, ModelConfiguration::file(unusablePath("only"))}}),
                 PersistenceError);
}

TEST_F(SharedModelContainerTest, ABusySharedStoreIsNotSwappedForAnEmptyOne) {
    const fs::path shared = home.path() / "shared" / "default.store";
    { ModelContainer create(ModelConfiguration::file(shared)); }
    // Another program holds the store exclusively.
    auto other = platform::SqliteDatabase::open(shared.string(), SQLITE_OPEN_READWRITE);
    other.queryText("PRAGMA locking_mode = EXCLUSIVE");
    other.execute("BEGIN EXCLUSIVE");
    other.execute("DELETE FROM \"Project\"");

    auto busy = candidates(shared, home.path() / "automatic" / "default.store");
    busy[0].configuration->busyTimeout = std::chrono::milliseconds(50);
    try {
        SharedModelContainer::open(busy);
        FAIL() << "a busy store must not make the application open another one";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Kind::storeBusy);
    }
    EXPECT_FALSE(fs::exists(home.path() / "automatic"));
    other.execute("ROLLBACK");
}

// A shared store that exists but that this user may not write stops the launch as a busy one does: its
// error, which the start-up message shows, names the file and the reason, and no other store is opened.
TEST_F(SharedModelContainerTest, AnUnwritableSharedStoreIsNotSwappedForAnEmptyOne) {
    const fs::path shared = home.path() / "shared" / "default.store";
    const fs::path automatic = home.path() / "automatic" / "default.store";
    { ModelContainer create(ModelConfiguration::file(shared)); }
    fs::permissions(shared, fs::perms::owner_read);
    const auto result = tolvo::testing::runWithoutPrivileges(
        home.path(),
        [&]() -> int {
            try {
                SharedModelContainer::open(candidates(shared, automatic));
                return 1;
            } catch (const PersistenceError& error) {
                const std::string what = error.what();
                if (error.kind() != PersistenceError::Kind::storeNotWritable) return 2;
                if (what.find(shared.string()) == std::string::npos || what.find("Permission denied") == std::string::npos)
                    return 3;
            }
            return fs::exists(automatic) ? 4 : 0;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(result, 0) << "1 opened, 2 another error, 3 file or reason not named, 4 another store made";
    EXPECT_FALSE(fs::exists(home.path() / "automatic"));
}

} // namespace
} // namespace tolvo::app
