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
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << "temporary file left behind";
    }
}

TEST(AtomicFile, ReadingAMissingFileGivesNothingAndTheReason) {
    tolvo::testing::TemporaryFolder dir;
    std::error_code error;
    EXPECT_FALSE(readWholeFile(dir.path() / "absent", &error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_THROW(writeFileAtomically(dir.path() / "no-such-folder" / "f", "x", 0600), std::system_error);
}
