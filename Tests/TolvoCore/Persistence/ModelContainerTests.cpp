#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "StoreTestSupport.hpp"
#include "FileTestSupport.hpp"
#include "TemporaryFolder.hpp"

using namespace tolvo;
using tolvo::testing::modeOf;
using tolvo::testing::rawConnection;
using tolvo::testing::seedProject;
using tolvo::testing::UmaskGuard;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> columnsOf(platform::SqliteDatabase& db, const std::string& table) {
    std::vector<std::string> columns;
    // The table name is quoted as an identifier because it is spliced into the statement text;
    // column 1 of each result row is the column name.
    auto info = db.prepare("PRAGMA table_info(" + platform::quoteSqlIdentifier(table) + ")");
    while (info.step()) columns.emplace_back(info.columnText(1));
    return columns;
}

PersistenceError::Kind openErrorKind(const fs::path& path) {
    try {
        ModelContainer container(ModelConfiguration::file(path));
    } catch (const PersistenceError& error) {
        return error.kind();
    }
    // Reached only when construction did not throw; ADD_FAILURE records the failure and lets the
    // caller's comparison run on.
    ADD_FAILURE() << "the store opened";
    return PersistenceError::Kind::saveFailed;
}

} // namespace

TEST(ModelContainer, TheStoreFileItsJournalsAndItsNewFoldersArePrivate) {
    tolvo::testing::TemporaryFolder folder;
    // A umask of 022 would leave read access for group and others, so the 0700 and 0600 modes
    // below show that the container sets permissions itself.
    UmaskGuard umask(022);
    const fs::path store = folder.path() / "Library" / "Application Support" / "default.store";
    ModelContainer container(ModelConfiguration::file(store));
    seedProject(container.mainContext(), "Web", 1);
    container.mainContext().save();

    // Each folder the container creates, including the intermediate Library, gets mode 0700, and
    // the store and its -wal and -shm files get 0600.
    EXPECT_EQ(modeOf(folder.path() / "Library"), 0700);
    EXPECT_EQ(modeOf(store.parent_path()), 0700);
    EXPECT_EQ(modeOf(store), 0600);
    EXPECT_EQ(modeOf(store.string() + "-wal"), 0600);
    EXPECT_EQ(modeOf(store.string() + "-shm"), 0600);
    EXPECT_EQ(rawConnection(store).queryText("PRAGMA journal_mode"), "wal");
}

TEST(ModelContainer, TablesAndColumnsCarryTheRecordAndPropertyNames) {
    tolvo::testing::TemporaryFolder folder;
    const fs::path store = folder.path() / "default.store";
    ModelContainer container(ModelConfiguration::file(store));
    auto seeded = seedProject(container.mainContext(), "Web", 1);
    seeded.variables[0]->setIsSecret(true);
    container.mainContext().save();

    auto db = rawConnection(store);
    using Columns = std::vector<std::string>;
    // Each table begins with rowid and then lists the columns in the expected order, named exactly
    // after the record and its properties.
    EXPECT_EQ(columnsOf(db, "Project"), (Columns{"rowid", "id", "name", "colorHex", "icon", "timestamp"}));
    EXPECT_EQ(columnsOf(db, "EnvironmentGroup"),
              (Columns{"rowid", "id", "name", "icon", "order", "timestamp", "isDefault", "project"}));
    EXPECT_EQ(columnsOf(db, "Variable"), (Columns{"rowid", "id", "key", "value", "isSecret", "notes", "order", "timestamp",
                                                  "environmentIDs", "projectID", "project"}));

    // Identifiers as upper-case text, flags as 0/1, dates as seconds since 1970, absent as NULL,
    // links as the target row's key.
    auto row =
        db.prepare("SELECT v.\"id\", v.\"isSecret\", typeof(v.\"notes\"), v.\"timestamp\", p.\"id\" FROM \"Variable\" v JOIN "
                   "\"Project\" p ON v.\"project\" = p.\"rowid\"");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.columnText(0), seeded.variables[0]->id().uuidString());
    EXPECT_EQ(row.columnInt64(1), 1);
    EXPECT_EQ(row.columnText(2), "null");
    // The timestamp is stored as floating-point seconds since 1970, so it is compared with
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(row.columnDouble(3), secondsSince1970(seeded.variables[0]->timestamp()));
    EXPECT_EQ(row.columnText(4), seeded.project->id().uuidString());
    // The seeded project's three default groups are stored with isDefault as 1.
    EXPECT_EQ(db.queryInt64("SELECT count(*) FROM \"EnvironmentGroup\" WHERE \"isDefault\" = 1"), 3);
}

TEST(ModelContainer, TwoRecordsMayShareAnId) {
    tolvo::testing::TemporaryFolder folder;
    const fs::path store = folder.path() / "default.store";
    const auto id = Uuid::random();
    {
        ModelContainer container(ModelConfiguration::file(store));
        for (const char* name : {"One", "Two"}) {
            auto project = Project::create(name, "#8E8E93", "folder.fill");
            // Nothing enforces a unique id: both records are saved and both come back after
            // reopening.
            project->setId(id);
            container.mainContext().insert(project);
        }
        container.mainContext().save();
    }
    ModelContainer container(ModelConfiguration::file(store));
    // A new container on the same path reads the saved rows from the file.
    EXPECT_EQ(container.mainContext().fetchCount<Project>({.predicate = [&](const Project& p) { return p.id() == id; }}), 2u);
}

TEST(ModelContainer, OpeningFailuresAreTyped) {
    tolvo::testing::TemporaryFolder folder;
    const fs::path blocker = folder.path() / "blocker";
    std::ofstream(blocker) << "a file where a folder should be";
    // A regular file where a folder is needed makes folder creation fail with cannotCreateFolder.
    EXPECT_EQ(openErrorKind(blocker / "sub" / "default.store"), PersistenceError::Kind::cannotCreateFolder);

    const fs::path garbage = folder.path() / "garbage.store";
    std::ofstream(garbage) << std::string(4096, 'x');
    // Bytes that are not a database give cannotOpenStore, while a real SQLite database with a
    // different Project table gives incompatibleStore.
    EXPECT_EQ(openErrorKind(garbage), PersistenceError::Kind::cannotOpenStore);

    const fs::path foreign = folder.path() / "foreign.store";
    {
        auto db = platform::SqliteDatabase::open(foreign.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.execute("CREATE TABLE \"Project\" (\"id\" TEXT)");
    }
    EXPECT_EQ(openErrorKind(foreign), PersistenceError::Kind::incompatibleStore);
}

TEST(ModelContainer, InMemoryStoresArePrivateToTheirContainer) {
    ModelContainer first(ModelConfiguration::inMemory());
    ModelContainer second(ModelConfiguration::inMemory());
    seedProject(first.mainContext(), "Web", 2);
    first.mainContext().save();
    EXPECT_EQ(first.mainContext().fetchCount<Variable>(), 2u);
    EXPECT_EQ(second.mainContext().fetchCount<Project>(), 0u);
    // Nothing else writes to an in-memory store, so refreshIfChangedExternally reports no change.
    EXPECT_FALSE(first.mainContext().refreshIfChangedExternally());
}

// Another program setting a new store up holds its write lock: a container that must not wait fails at
// once as busy (whatever its busy timeout for later writes), the waiter sees the lock held, and once
// the other program lets go both go through.
TEST(ModelContainer, OpeningWithoutWaitingFailsAtOnceWhileAnotherProgramSetsTheStoreUp) {
    tolvo::testing::TemporaryFolder folder;
    const fs::path path = folder.path() / "default.store";
    auto other = platform::SqliteDatabase::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    other.queryText("PRAGMA journal_mode = WAL");
    // BEGIN IMMEDIATE takes the write lock at once in the other connection and keeps it until
    // ROLLBACK.
    other.execute("BEGIN IMMEDIATE");

    ModelConfiguration configuration = ModelConfiguration::file(path);
    configuration.busyTimeout = std::chrono::seconds(30);
    // openingBusyTimeout applies only while opening, and zero means fail rather than wait;
    // busyTimeout applies to later writes.
    configuration.openingBusyTimeout = std::chrono::milliseconds(0);
    const auto started = std::chrono::steady_clock::now();
    try {
        ModelContainer container(configuration);
        ADD_FAILURE() << "the store opened while another program set it up";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Kind::storeBusy);
    }
    // The ten-second bound is well below the thirty-second busyTimeout, so passing shows that the
    // opening did not wait under that timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the opening waited for the lock";
    // waitUntilOpenable returns false while the lock is still held after the given wait, and true
    // as soon as it is released.
    EXPECT_FALSE(ModelContainer::waitUntilOpenable(configuration, std::chrono::milliseconds(20)));

    other.execute("ROLLBACK");
    EXPECT_TRUE(ModelContainer::waitUntilOpenable(configuration, std::chrono::milliseconds(0)));
    ModelContainer container(configuration);
    seedProject(container.mainContext(), "Web", 1);
    EXPECT_NO_THROW(container.mainContext().save());

    // Once open, the container waits for other writers within its busy timeout again: a write
    // lock held for a moment longer than no wait at all does not fail its save.
    other.execute("BEGIN IMMEDIATE");
    // The releaser frees the lock after 100 ms while the save on the main thread waits; join keeps
    // other alive until the thread has finished with it.
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.execute("ROLLBACK");
    });
    seedProject(container.mainContext(), "Api", 1);
    EXPECT_NO_THROW(container.mainContext().save());
    releaser.join();
}
