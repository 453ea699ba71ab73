/*
 * Checks how the program chooses where its store lives. standardStoreCandidates lists three
 * candidates in a fixed order, and openFirstStore walks them, passing each failure to a callback
 * before trying the next. TemporaryHome makes the candidate paths resolve below a throwaway home
 * folder. Failures are caused either by a plain file standing where a folder must be made, or by a
 * candidate that has an unavailable reason and no configuration. The tests also fix the two ways a
 * search ends without a store: the last failure is thrown, or a busy store throws at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "Platform/Sqlite.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "TolvoCore/Persistence/StoreLocation.hpp"
#include "TemporaryFolder.hpp"

using namespace tolvo;
using tolvo::testing::TemporaryHome;

namespace fs = std::filesystem;

namespace {

// A path whose folder cannot be made: a plain file stands where the folder should be.
fs::path unusablePath(const TemporaryHome& home, const std::string& name) {
    // The blocker's name includes the given name, so a failure reason that quotes the path can be
    // matched to its candidate, as with "shared-blocker" versus "automatic-blocker".
    const fs::path blocker = home.path() / (name + "-blocker");
    // Writing the file now means any later attempt to create blocker as the folder holding
    // default.store fails.
    std::ofstream(blocker) << "not a folder";
    return blocker / "default.store";
}

using Failures = std::vector<std::pair<StoreLocation, std::string>>;

// Every reported failure is appended in order as the candidate's location and reason; the lambda
// captures failures by reference, so the vector must outlive the call.
OpenedStore openRecording(const std::vector<StoreCandidate>& candidates, Failures& failures) {
    return openFirstStore(candidates, [&](const StoreCandidate& candidate, const std::string& reason) {
        failures.emplace_back(candidate.location, reason);
    });
}

} // namespace

TEST(StoreLocation, EveryProgramTriesTheSharedFileTheAutomaticLocationAndMemory) {
    TemporaryHome home;
    const auto standard = standardStoreCandidates();
    ASSERT_EQ(standard.size(), 3u);
    EXPECT_EQ(standard[0].location, StoreLocation::sharedFile);
    EXPECT_EQ(standard[0].configuration->url,
              home.path() / ".local/share/group.com.mossgatelabs.tolvo/Library/Application Support/default.store");
    EXPECT_EQ(standard[1].location, StoreLocation::automaticLocation);
    EXPECT_EQ(standard[1].configuration->url, home.path() / ".local/share/tolvo/default.store");
    // The automatic candidate must resolve to the same file that automaticStoreFile returns.
    EXPECT_EQ(standard[1].configuration->url, automaticStoreFile());
    EXPECT_EQ(standard[2].location, StoreLocation::inMemory);
    // The in-memory candidate comes last, so it is the final fallback.
    EXPECT_TRUE(standard[2].configuration->isStoredInMemoryOnly());
}

TEST(StoreLocation, WithoutTheAppGroupFolderTheSharedFileIsNamedUnavailable) {
    TemporaryHome home;
    fs::create_directories(home.path() / ".local/share");
    // A plain file at the app group folder's path makes that folder unusable, but the candidate is
    // still listed, with a reason in place of a configuration.
    std::ofstream(home.path() / ".local/share/group.com.mossgatelabs.tolvo") << "in the way";

    const auto standard = standardStoreCandidates();
    ASSERT_EQ(standard.size(), 3u);
    EXPECT_EQ(standard[0].location, StoreLocation::sharedFile);
    EXPECT_FALSE(standard[0].configuration.has_value());
    EXPECT_EQ(standard[0].unavailable, "no access to the app group folder");

    Failures failures;
    const OpenedStore opened = openRecording(standard, failures);
    // Index 1 shows the search passed the unavailable shared file and opened the automatic
    // location; the candidate's unavailable text reaches the callback as its reason.
    EXPECT_EQ(opened.candidateIndex, 1u);
    EXPECT_EQ(failures, (Failures{{StoreLocation::sharedFile, "no access to the app group folder"}}));
}

TEST(StoreLocation, EachFailedPlaceIsReportedAndTheNextOneTried) {
    TemporaryHome home;
    const std::vector<StoreCandidate> candidates = {
        {StoreLocation::sharedFile, ModelConfiguration::file(unusablePath(home, "shared")), {}},
        {StoreLocation::automaticLocation, ModelConfiguration::file(unusablePath(home, "automatic")), {}},
        {StoreLocation::inMemory, ModelConfiguration::inMemory(), {}},
    };
    Failures failures;
    const OpenedStore opened = openRecording(candidates, failures);
    // Both file candidates fail, so the in-memory candidate at index 2 opens.
    EXPECT_EQ(opened.candidateIndex, 2u);
    ASSERT_NE(opened.container, nullptr);
    EXPECT_TRUE(opened.container->configuration().isStoredInMemoryOnly());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].first, StoreLocation::sharedFile);
    // The reason must name the blocked path; on mismatch the actual text is printed.
    EXPECT_NE(failures[0].second.find("shared-blocker"), std::string::npos) << failures[0].second;
    EXPECT_EQ(failures[1].first, StoreLocation::automaticLocation);
    EXPECT_NE(failures[1].second.find("automatic-blocker"), std::string::npos) << failures[1].second;
}

TEST(StoreLocation, WhenNothingOpensTheLastFailureIsThrown) {
    TemporaryHome home;
    // Each case gives the candidates, the expected error kind and text that the error detail must
    // contain.
    const struct {
        const char* name;
        std::vector<StoreCandidate> candidates;
        PersistenceError::Kind kind;
        std::string detailHolds;
    } cases[] = {
        {"no candidate", {}, PersistenceError::Kind::cannotOpenStore, "no store location to try"},
        {"a file that cannot be made",
         {{StoreLocation::sharedFile, ModelConfiguration::file(unusablePath(home, "only")), {}}},
         PersistenceError::Kind::cannotOpenStore,
         "only-blocker"},
        {"a last place this process cannot have",
         {{StoreLocation::automaticLocation, ModelConfiguration::file(unusablePath(home, "first")), {}},
          {StoreLocation::sharedFile, std::nullopt, "no access to the app group folder"}},
         PersistenceError::Kind::cannotOpenStore,
         "no access to the app group folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Failures failures;
        try {
            // Every case is expected to throw; reaching the next line means a store opened.
            openRecording(c.candidates, failures);
            ADD_FAILURE() << "a store opened";
        } catch (const PersistenceError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            // The detail carries the last failure, so in the third case it holds the second
            // candidate's unavailable reason, not the first candidate's blocker path.
            EXPECT_NE(error.detail().find(c.detailHolds), std::string::npos) << error.detail();
        }
        // Every candidate goes to the callback, including the last one whose failure is thrown;
        // with no candidates nothing is reported.
        EXPECT_EQ(failures.size(), c.candidates.size());
    }
}

TEST(StoreLocation, ABusyStoreEndsTheSearchWithoutTryingTheNextPlace) {
    TemporaryHome home;
    const fs::path shared = home.path() / "shared" / "default.store";
    const fs::path automatic = home.path() / "automatic" / "default.store";
    { ModelContainer create(ModelConfiguration::file(shared)); }
    auto other = platform::SqliteDatabase::open(shared.string(), SQLITE_OPEN_READWRITE);
    // Exclusive locking mode plus an exclusive transaction that writes keeps this second
    // connection's lock until the rollback.
    other.queryText("PRAGMA locking_mode = EXCLUSIVE");
    other.execute("BEGIN EXCLUSIVE");
    other.execute("DELETE FROM \"Project\"");

    auto busy = ModelConfiguration::file(shared);
    // A short busy timeout makes the open give up after 50 ms instead of waiting.
    busy.busyTimeout = std::chrono::milliseconds(50);
    const std::vector<StoreCandidate> candidates = {
        {StoreLocation::sharedFile, busy, {}},
        {StoreLocation::automaticLocation, ModelConfiguration::file(automatic), {}},
    };
    Failures failures;
    try {
        openRecording(candidates, failures);
        ADD_FAILURE() << "a busy store must not make a program open another one";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.kind(), PersistenceError::Kind::storeBusy);
    }
    // A busy store is thrown as storeBusy rather than reported and skipped, so the callback never
    // runs.
    EXPECT_TRUE(failures.empty());
    // The automatic folder does not exist, showing the next candidate was not even prepared.
    EXPECT_FALSE(fs::exists(automatic.parent_path()));
    // The rollback releases the lock before the connection and the temporary home go away.
    other.execute("ROLLBACK");
}
