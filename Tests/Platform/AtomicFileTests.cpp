#include <chrono>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
#include "FileTestSupport.hpp"
#include "TemporaryFolder.hpp"

using tolvo::testing::modeOf;
using tolvo::testing::UmaskGuard;

namespace fs = std::filesystem;
using namespace tolvo::platform;

namespace {

struct InjectionGuard {
    ~InjectionGuard() { setAtomicWriteFailureInjection(nullptr); }
};

} // namespace

TEST(AtomicFile, CreatesWithTheRequestedModeWhateverTheUmask) {
    tolvo::testing::TemporaryFolder dir;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        UmaskGuard guard(mask);
        const fs::path file = dir.path() / ("secret-" + std::to_string(mask));
        writeFileAtomically(file, "payload", 0600);
        EXPECT_EQ(modeOf(file), 0600) << "umask " << mask;
        EXPECT_EQ(readWholeFile(file), "payload");
    }
}

TEST(AtomicFile, ReplacesExistingContentAndLeavesNoTemporaryFiles) {
    tolvo::testing::TemporaryFolder dir;
    const fs::path file = dir.path() / "data.json";
    writeFileAtomically(file, "old", 0644);
    writeFileAtomically(file, std::string(100000, 'x'), 0600);
    EXPECT_EQ(readWholeFile(file)->size(), 100000u);
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AFailureAtAnyStepLeavesThePreviousContentWhole) {
    tolvo::testing::TemporaryFolder dir;
    InjectionGuard cleanup;
    const fs::path file = dir.path() / "secrets";
    writeFileAtomically(file, "previous", 0600);
    for (const auto step : {AtomicWriteStep::create, AtomicWriteStep::write, AtomicWriteStep::sync, AtomicWriteStep::rename}) {
        setAtomicWriteFailureInjection([step](AtomicWriteStep s) { return s == step; });
        EXPECT_THROW(writeFileAtomically(file, "replacement", 0600), std::system_error);
        EXPECT_EQ(readWholeFile(file), "previous");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "temporary file left behind";
    }
}

TEST(AtomicFile, ReadingAMissingFileGivesNothingAndTheReason) {
    tolvo::testing::TemporaryFolder dir;
    std::error_code error;
    EXPECT_FALSE(readWholeFile(dir.path() / "absent", &error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_THROW(writeFileAtomically(dir.path() / "no-such-folder" / "f", "x", 0600), std::system_error);
}

TEST(AtomicFile, TemporaryFilesThatAKilledWriterLeftAnHourAgoGoWithTheNextWrite) {
    tolvo::testing::TemporaryFolder dir;
    const fs::path file = dir.path() / "links.json";
    const auto plantAged = [&](const std::string& name, std::chrono::minutes age) {
        writeFileAtomically(dir.path() / name, "stale", 0600);
        fs::last_write_time(dir.path() / name, fs::file_time_type::clock::now() - age);
    };
    plantAged(".links.json.tmp-killed01", std::chrono::minutes(90));
    plantAged(".links.json.tmp-writing", std::chrono::minutes(1));   // a write that may still be going on
    plantAged(".other.json.tmp-killed02", std::chrono::minutes(90)); // another file's, not this write's business
    fs::create_directory(dir.path() / ".links.json.tmp-folder");     // not a file of ours

    writeFileAtomically(file, "{}", 0600);
    EXPECT_FALSE(fs::exists(dir.path() / ".links.json.tmp-killed01"));
    EXPECT_TRUE(fs::exists(dir.path() / ".links.json.tmp-writing"));
    EXPECT_TRUE(fs::exists(dir.path() / ".other.json.tmp-killed02"));
    EXPECT_TRUE(fs::is_directory(dir.path() / ".links.json.tmp-folder"));

    // A writer holding the lock every writer takes removes them all, whatever their age.
    removeAtomicWriteLeftovers(file);
    EXPECT_FALSE(fs::exists(dir.path() / ".links.json.tmp-writing"));
    EXPECT_TRUE(fs::exists(dir.path() / ".other.json.tmp-killed02"));
    EXPECT_EQ(readWholeFile(file), "{}");
}
