// A writer of the secrets file killed mid-write, and one held up by another program's lock.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ExclusiveFileLock.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace fs = std::filesystem;
using namespace tolvo;
using tolvo::testing::runInChild;

namespace {

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

std::vector<fs::path> namesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    return found;
}

std::string bytesOf(const fs::path& file) { return platform::readWholeFile(file).value_or(""); }

// What `file` holds for `id` when it is read as a secrets file sealed with `key`: the storage under
// test opens a scratch container holding just those two files.
std::optional<std::string> secretIn(const fs::path& file, const fs::path& key, const Uuid& id) {
    tolvo::testing::TemporaryFolder scratch;
    fs::copy_file(key, scratch.path() / SecureStorage::keyFileName);
    fs::copy_file(file, scratch.path() / SecureStorage::secretsFileName);
    try {
        return SecureStorage(scratch.path()).retrieve(id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

TEST(SecretsCrash, AWriterKilledAtTheRenameLeavesNothingThatOutlivesTheNextWrite) {
    tolvo::testing::TemporaryHome home;
    const fs::path container = home.path() / "container";
    fs::create_directories(container);
    const std::string deleted = "deleted-value-7f3a";
    const Uuid doomed = Uuid::random(), kept = Uuid::random();
    SecureStorage storage(container);
    storage.save(deleted, doomed);
    storage.save("kept-value", kept);

    // Another program's write dies at the rename: its sealed copy of every secret stays behind.
    const auto child = runInChild(
        [&] {
            platform::setAtomicWriteFailureInjection([](platform::AtomicWriteStep step) {
                if (step == platform::AtomicWriteStep::rename) ::_exit(9);
                return false;
            });
            SecureStorage(container).save("other", Uuid::random());
            return 0;
        },
        std::chrono::seconds(10));
    ASSERT_EQ(child, 9) << "the child was to die at the rename";
    const auto leftovers = namesStartingWith(container, ".secrets.encrypted.tmp-");
    ASSERT_EQ(leftovers.size(), 1u);
    ASSERT_EQ(secretIn(leftovers.front(), container / SecureStorage::keyFileName, doomed), deleted)
        << "the leftover holds the value, so it must go";
    // A key creation killed after writing its file but before linking it leaves the raw key behind.
    std::ofstream(container / ".encryption.key.new-12345-678") << std::string(32, 'k');

    // The next writer, under the lock, removes both, then deletes the value.
    storage.remove(doomed);

    EXPECT_TRUE(namesStartingWith(container, ".secrets.encrypted.tmp-").empty());
    EXPECT_TRUE(namesStartingWith(container, ".encryption.key.").empty());
    for (const fs::path& file : filesUnder(home.path())) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(bytesOf(file).find(deleted), std::string::npos);
        EXPECT_NE(secretIn(file, container / SecureStorage::keyFileName, doomed), deleted);
    }
    EXPECT_EQ(SecureStorage(container).retrieve(kept), "kept-value");
}

TEST(SecretsCrash, AWriterWaitsForAnotherProgramsLockAsLongAsForTheStoreThenSaysSo) {
    static_assert(writerWaitLimit == ModelConfiguration{}.busyTimeout, "both locks give up after the same wait");
    tolvo::testing::TemporaryFolder folder;
    SecureStorage storage(folder.path());
    storage.save("before", Uuid::random());
    storage.setLockWait(std::chrono::milliseconds(300));
    const Uuid id = Uuid::random();
    {
        // Another holder of the lock (its own descriptor, so it excludes this process too).
        platform::ExclusiveFileLock holder(folder.path() / SecureStorage::lockFileName, 0600, std::chrono::seconds(1));
        const auto started = std::chrono::steady_clock::now();
        try {
            storage.save("blocked", id);
            ADD_FAILURE() << "the save did not wait for the lock";
        } catch (const platform::LockTimeoutError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("secrets.lock"), std::string::npos) << text;
            EXPECT_NE(text.find("gave up waiting"), std::string::npos) << text;
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, std::chrono::milliseconds(300));
        EXPECT_LT(waited, std::chrono::seconds(2));
    }
    EXPECT_FALSE(storage.exists(id)) << "a write that gave up stored nothing";
    storage.save("after", id);
    EXPECT_EQ(storage.retrieve(id), "after");
}
