#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "ChildProcess.hpp"
#include "TemporaryFolder.hpp"

using namespace tolvo;

namespace {

constexpr int variableCount = 100'000;
constexpr int rounds = 40;

void passTurn(int fd) {
    const char token = 't';
    if (::write(fd, &token, 1) != 1) ::_exit(90);
}
bool awaitTurn(int fd) {
    char token = 0;
    return ::read(fd, &token, 1) == 1;
}

// A store of one project ("Big", environment "development") with `variableCount` variables KEY_0...,
// written in one transaction through SQL so that the test spends its time on the turns.
void fillStore(const std::filesystem::path& storePath) {
    {
        platform::MemoryKeyring keyring;
        SecureStorage storage(storePath.parent_path());
        KeychainService keychain(keyring, storage);
        DataStore store(ModelConfiguration::file(storePath), keychain);
        store.createProject("Big", "folder.fill", {{"development", "hammer.fill"}});
    }
    auto db = tolvo::testing::rawConnection(storePath);
    db.execute("BEGIN IMMEDIATE");
    db.execute(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < )" +
               std::to_string(variableCount) + R"()
        INSERT INTO "Variable" ("id", "key", "value", "isSecret", "order", "timestamp", "environmentIDs", "projectID", "project")
        SELECT upper(printf('%08X-0000-4000-8000-%012X', i, i)), 'KEY_' || i, 'initial', 0, i, 0,
               (SELECT "id" FROM "EnvironmentGroup"), p."id", p.rowid FROM n, "Project" AS p)");
    db.execute("COMMIT");
}

// One side: on each of its turns sets a plain variable and a secret one, each its own, having first
// checked the other side's last writes.
int takeTurns(const std::filesystem::path& storePath, const std::string& side, int in, int out, bool first) {
    platform::MemoryKeyring keyring;
    SecureStorage storage(storePath.parent_path());
    KeychainService keychain(keyring, storage);
    DataStore store(ModelConfiguration::file(storePath), keychain);
    auto project = store.getProject("Big");
    if (!project) return 3;
    auto environment = store.getEnvironment("development", *project);
    const std::string other = side == "a" ? "b" : "a";
    for (int round = 0; round < rounds; ++round) {
        if (!(first && round == 0) && !awaitTurn(in)) return 4;
        // What the other side wrote on its last turn is here.
        const int theirs = first ? round - 1 : round;
        if (theirs >= 0) {
            const auto plain = store.getVariable("KEY_" + other + std::to_string(theirs), *environment, *project);
            if (!plain || plain->value() != other + std::to_string(theirs)) return 5;
        }
        const std::string index = std::to_string(round);
        // Plain sets land on rows spread over the whole project; secrets are new variables.
        store.setVariable("KEY_" + std::to_string((round * 7919 + (side == "a" ? 0 : 1)) % variableCount), side + index, false,
                          std::nullopt, {environment}, *project);
        store.setVariable("KEY_" + side + index, side + index, false, std::nullopt, {environment}, *project);
        store.setVariable("SECRET_" + side + index, "secret " + side + index, true, std::nullopt, {environment}, *project);
        passTurn(out);
    }
    return 0;
}

} // namespace

// Two programs writing one 100,000-variable store and one secrets file in turn: every write of each
// is seen by the other on its next turn and nothing is lost.
TEST(DataStoreAtScale, TwoProgramsTakingTurnsOnAHundredThousandVariablesLoseNothing) {
    tolvo::testing::TemporaryFolder folder;
    const auto storePath = folder.path() / "default.store";
    fillStore(storePath);
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = tolvo::testing::startChild([&] {
        ::close(toChild[1]);
        ::close(toParent[0]);
        return takeTurns(storePath, "b", toChild[0], toParent[1], false);
    });
    ASSERT_GE(child, 0);
    ::close(toChild[0]);
    ::close(toParent[1]);
    EXPECT_EQ(takeTurns(storePath, "a", toParent[0], toChild[1], true), 0);
    ::close(toChild[1]);
    EXPECT_EQ(tolvo::testing::waitForChild(child, std::chrono::minutes(2)), 0);
    ::close(toParent[0]);

    // Everything both wrote, read by a third program.
    platform::MemoryKeyring keyring;
    SecureStorage storage(folder.path());
    KeychainService keychain(keyring, storage);
    DataStore reader(ModelConfiguration::file(storePath), keychain);
    auto project = reader.getProject("Big");
    ASSERT_NE(project, nullptr);
    auto environment = reader.getEnvironment("development", *project);
    EXPECT_EQ(project->variableCount(), static_cast<std::size_t>(variableCount + 4 * rounds));
    for (const std::string side : {"a", "b"}) {
        for (int round = 0; round < rounds; ++round) {
            const std::string index = std::to_string(round);
            const auto plain = reader.getVariable("KEY_" + side + index, *environment, *project);
            ASSERT_NE(plain, nullptr) << side << index;
            EXPECT_EQ(plain->value(), side + index);
            const auto secret = reader.getVariable("SECRET_" + side + index, *environment, *project);
            ASSERT_NE(secret, nullptr) << side << index;
            EXPECT_EQ(keychain.retrieve(secret->id()), "secret " + side + index);
            const auto spread = reader.getVariable(
                "KEY_" + std::to_string((round * 7919 + (side == "a" ? 0 : 1)) % variableCount), *environment, *project);
            ASSERT_NE(spread, nullptr);
            EXPECT_EQ(spread->value(), side + index);
        }
    }
}
