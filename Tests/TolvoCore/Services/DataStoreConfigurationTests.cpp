/*
 * Checks where the data store opens its file, using paths built under a temporary home. Each
 * listed process identity opens the one shared file in the app group folder. When a plain file
 * blocks part of a path, the store falls back to the automatic location or to memory and writes
 * exactly one warning line naming the store in use. A locked or unwritable existing shared store
 * throws a PersistenceError and is not replaced. The process-wide shared instance comes out as one
 * object under concurrent first use.
 */
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Platform/Sqlite.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "ChildProcess.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

using namespace tolvo;
namespace fs = std::filesystem;
using tolvo::testing::TemporaryHome;

namespace {

// The tests compare each store's chosen URL against these paths, so everything they name lies
// under the TemporaryHome given.
fs::path groupFolder(const TemporaryHome& home) { return home.path() / ".local/share/group.com.mossgatelabs.tolvo"; }
fs::path sharedFile(const TemporaryHome& home) { return groupFolder(home) / "Library/Application Support/default.store"; }
fs::path automaticFile(const TemporaryHome& home) { return home.path() / ".local/share/tolvo/default.store"; }

// A regular file where a folder must go makes that location unusable.
void block(const fs::path& path) {
    // The parent folders are made first so that the stream can create the blocking file; a missing
    // parent would leave nothing in the way.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "in the way";
}

// Counts newline characters, so "a\n" gives 1 and a warning without its final newline gives 0.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Saves the bundle identifier when constructed and restores it when destroyed, so identities set
// by a test do not carry into later tests, even when an expectation fails.
class IdentityReset {
public:
    IdentityReset() : saved_(ProcessIdentity::bundleIdentifier()) {}
    ~IdentityReset() { ProcessIdentity::setBundleIdentifier(saved_); }

private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(DataStoreConfiguration, EveryProgramOpensTheOneFileInTheAppGroup) {
    TemporaryHome home;
    IdentityReset reset;
    // Before anything is opened, the automatic location already resolves under the temporary home.
    EXPECT_EQ(automaticStoreFile(), automaticFile(home));
    // The identities are none, the command line tool's, an uppercase spelling, a suffixed helper
    // and the MCP server's; each must reach the shared file without a warning.
    const std::vector<std::optional<std::string>> identities = {
        std::nullopt, std::string(bundle::commandLineToolIdentifier), "COM.MOSSGATELABS.TOLVO.CLI",
        std::string(bundle::commandLineToolIdentifier) + ".helper", std::string(bundle::mcpServerIdentifier)};
    for (const auto& identity : identities) {
        SCOPED_TRACE(identity.value_or("<none>"));
        ProcessIdentity::setBundleIdentifier(identity);
        std::ostringstream warnings;
        auto container = DataStore::openSharedContainer(warnings);
        EXPECT_EQ(container->configuration().url, sharedFile(home));
        EXPECT_EQ(warnings.str(), "");
    }
    // The opens created the shared file and left the automatic location untouched.
    EXPECT_TRUE(fs::is_regular_file(sharedFile(home)));
    EXPECT_FALSE(fs::exists(automaticFile(home)));
}

TEST(DataStoreConfiguration, FallbacksSayOnOneLineWhichStoreIsInUse) {
    struct Case {
        std::string name;
        std::function<void(const TemporaryHome&)> breakIt;
        std::optional<std::function<fs::path(const TemporaryHome&)>> expected; // none: memory
    };
    // Each case blocks one step: the group folder itself, its Library folder, or the store file
    // (leaving a text file where a database should be). The last case also blocks the automatic
    // folder, so only memory remains.
    const std::vector<Case> cases = {
        {"no app group", [](const TemporaryHome& h) { block(groupFolder(h)); }, automaticFile},
        {"shared store cannot be opened", [](const TemporaryHome& h) { block(groupFolder(h) / "Library"); }, automaticFile},
        {"shared store is not a database", [](const TemporaryHome& h) { block(sharedFile(h)); }, automaticFile},
        {"nothing on disk works",
         [](const TemporaryHome& h) {
             block(groupFolder(h));
             block(automaticFile(h).parent_path());
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        c.breakIt(home);
        std::ostringstream warnings;
        auto container = DataStore::openSharedContainer(warnings);
        const std::string text = warnings.str();
        EXPECT_EQ(lineCount(text), 1u) << text;
        // An rfind starting at 0 matches only at the start, so this checks the warning's prefix.
        EXPECT_EQ(text.rfind("tolvo: using the store ", 0), 0u) << text;
        if (c.expected) {
            EXPECT_EQ(container->configuration().url, (*c.expected)(home));
            EXPECT_NE(text.find((*c.expected)(home).string()), std::string::npos) << text;
        } else {
            EXPECT_TRUE(container->configuration().isStoredInMemoryOnly());
            EXPECT_NE(text.find("in memory"), std::string::npos) << text;
        }
        // The store in use takes records.
        auto& context = container->mainContext();
        // Inserting and saving shows that the fallback store takes writes, not just that it
        // opened.
        context.insert(Project::create("Web", "#8E8E93", "folder.fill"));
        EXPECT_NO_THROW(context.save());
    }
}

TEST(DataStoreConfiguration, ABusyStoreIsReportedNotReplaced) {
    TemporaryHome home;
    fs::create_directories(sharedFile(home).parent_path());
    // A second connection holds an exclusive transaction, so the shared file exists but cannot be
    // used.
    auto other = platform::SqliteDatabase::open(sharedFile(home).string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    other.execute("BEGIN EXCLUSIVE");

    std::ostringstream warnings;
    try {
        // The 50 ms bound keeps the wait for the lock short; the open must throw storeBusy instead
        // of falling back.
        DataStore::openSharedContainer(warnings, std::chrono::milliseconds(50));
        ADD_FAILURE() << "a busy store was opened";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Kind::storeBusy);
    }
    EXPECT_EQ(warnings.str(), "");
    EXPECT_FALSE(fs::exists(automaticFile(home)));

    // Once the lock is released, the same call opens the shared file, so the failed attempt left
    // nothing behind.
    other.execute("COMMIT");
    EXPECT_EQ(DataStore::openSharedContainer(warnings)->configuration().url, sharedFile(home));
}

// An existing shared store that this user may not write (the file, or the folder SQLite keeps its
// journal files in) is reported with the file and the reason; no program opens the automatic
// location's empty store in its place, which would hide the user's projects.
TEST(DataStoreConfiguration, AnUnwritableSharedStoreIsReportedNotReplaced) {
    const struct {
        const char* name;
        std::function<void(const TemporaryHome&)> makeReadOnly;
    } cases[] = {
        {"read-only file", [](const TemporaryHome& h) { fs::permissions(sharedFile(h), fs::perms::owner_read); }},
        {"read-only folder",
         [](const TemporaryHome& h) {
             fs::permissions(sharedFile(h).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        {
            std::ostringstream warnings;
            auto container = DataStore::openSharedContainer(warnings);
            container->mainContext().insert(Project::create("Web", "#8E8E93", "folder.fill"));
            container->mainContext().save();
        }
        c.makeReadOnly(home);
        // The lambda's return codes match the message on the final expectation: it returns 0 only
        // when both ways of opening throw storeNotWritable naming the file and "Permission
        // denied", no warning was written and no automatic store appeared.
        const auto result = tolvo::testing::runWithoutPrivileges(
            home.path(),
            [&home]() -> int {
                std::ostringstream warnings;
                for (const auto& open : std::vector<std::function<void()>>{
                         [&warnings] { DataStore::openSharedContainer(warnings, std::chrono::milliseconds(50)); },
                         [] { DataStore(false, true); }}) {
                    try {
                        open();
                        return 1; // opened something
                    } catch (const PersistenceError& error) {
                        const std::string what = error.what();
                        if (error.kind() != PersistenceError::Kind::storeNotWritable) return 2;
                        if (what.find(sharedFile(home).string()) == std::string::npos) return 3;
                        if (what.find("Permission denied") == std::string::npos) return 4;
                    }
                }
                if (!warnings.str().empty()) return 5;
                return fs::exists(automaticFile(home)) ? 6 : 0;
            },
            std::chrono::seconds(30));
        EXPECT_EQ(result, 0) << "1 opened, 2 another error, 3 no file, 4 no reason, 5 a fallback note, 6 another store";
        EXPECT_FALSE(fs::exists(automaticFile(home)));
    }
}

TEST(DataStoreConfiguration, TheConfigurableStoreChoosesItsLocationAndFallsBackToMemory) {
    TemporaryHome home;
    // The first flag chooses memory; otherwise the second chooses between the shared and the
    // automatic file.
    EXPECT_EQ(DataStore(false, true).container().configuration().url, sharedFile(home));
    EXPECT_EQ(DataStore(false, false).container().configuration().url, automaticFile(home));
    EXPECT_TRUE(DataStore(true, true).container().configuration().isStoredInMemoryOnly());
    // A store kept in memory still uses the process-wide keychain.
    EXPECT_EQ(&DataStore(true, false).keychain(), &KeychainService::shared());

    TemporaryHome brokenHome;
    // With the automatic folder blocked, the constructor does not throw: it falls back to memory
    // and writes one line to standard error, captured here.
    block(automaticFile(brokenHome).parent_path());
    ::testing::internal::CaptureStderr();
    DataStore fallen(false, false);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fallen.container().configuration().isStoredInMemoryOnly());
    EXPECT_EQ(lineCount(text), 1u) << text;
    EXPECT_NE(text.find("in memory"), std::string::npos) << text;
    EXPECT_NO_THROW(fallen.createProject("Web", "folder.fill"));
}

TEST(DataStoreConfiguration, TheSharedStoreIsCreatedOnceUnderConcurrentFirstUse) {
    TemporaryHome home;
    std::vector<std::future<DataStore*>> firstUses;
    // Eight threads call shared() at the same moment; each must get the address that the first
    // future returns, and that instance must use the shared file.
    for (int i = 0; i < 8; ++i) firstUses.push_back(std::async(std::launch::async, [] { return &DataStore::shared(); }));
    DataStore* instance = firstUses.front().get();
    for (std::size_t i = 1; i < firstUses.size(); ++i) EXPECT_EQ(firstUses[i].get(), instance);
    EXPECT_EQ(instance->container().configuration().url, sharedFile(home));
    EXPECT_EQ(&instance->keychain(), &KeychainService::shared());
}
