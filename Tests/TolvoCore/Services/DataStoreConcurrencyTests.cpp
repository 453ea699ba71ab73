// Two real processes creating the same projects, environments and variables at the same moment.
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace fs = std::filesystem;
using namespace tolvo;
using tolvo::testing::startChild;
using tolvo::testing::waitForChild;

namespace {

// Each child makes one call of each kind for the names 0 to 19, so each report should have 3 × 20
// lines.
constexpr int names = 20;

// One program's own view of the shared files: its store connection, keyring and secrets instance.
struct Program {
    // Members initialize in declaration order, so keyring and storage exist before keychain takes
    // them, and keychain exists before store.
    platform::MemoryKeyring keyring;
    SecureStorage storage;
    KeychainService keychain{keyring, storage};
    DataStore store;
    // Each program has its own connection to the shared store file and shares the secrets folder
    // "container" with the other program, while its keyring stays in its own memory.
    Program(const fs::path& folder)
        : storage(folder / "container"), store(ModelConfiguration::file(folder / "store" / "default.store"), keychain) {}
};

// What one child did, one line per call: "project <name> created|exists", "environment <name>
// created|exists", "variable <key> <id>".
int race(const fs::path& folder, int startSignal, const fs::path& report) {
    // The program is built before waiting, so opening the store is not part of the race.
    Program program(folder);
    char go = 0;
    // Blocks until one byte arrives; exit code 3 shows the child never got its start signal.
    if (::read(startSignal, &go, 1) != 1) return 3;
    std::ofstream out(report);
    // The parent created the Shared project and its development environment before either child
    // started.
    auto shared = program.store.getProject("Shared");
    auto development = program.store.getEnvironment("development", *shared);
    for (int i = 0; i < names; ++i) {
        const std::string n = std::to_string(i);
        out << "project P" << n << ' '
            << (program.store.createProjectIfAbsent("P" + n, "folder.fill", {{"development", "hammer.fill"}}) ? "created"
                                                                                                              : "exists")
            << '\n';
        out << "environment E" << n << ' '
            << (program.store.createEnvironmentIfAbsent("E" + n, "leaf", *shared) ? "created" : "exists") << '\n';
        // Even indexes are secret, so ten of the twenty keys are secret.
        const auto variable = program.store.setVariable("K" + n, "v" + n, i % 2 == 0, std::nullopt, {development}, *shared);
        out << "variable K" << n << ' ' << variable->id().uuidString() << '\n';
    }
    // Exit code 4 reports a failed write to the report file.
    return out ? 0 : 4;
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(DataStoreConcurrency, TwoProcessesCreatingTheSameNamesGetTheAnswersTheyWouldGetOneAfterTheOther) {
    tolvo::testing::TemporaryFolder folder;
    fs::create_directories(folder.path() / "container");
    {
        Program seed(folder.path());
        seed.store.createProject("Shared", "folder.fill", {{"development", "hammer.fill"}});
    }

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    // Both children read from the same pipe, and each takes one of the two bytes written below.
    const pid_t first = startChild([&] { return race(folder.path(), start[0], folder.path() / "first.txt"); });
    const pid_t second = startChild([&] { return race(folder.path(), start[0], folder.path() / "second.txt"); });
    // Both are past their set-up; one write lets both go at the same moment.
    ASSERT_EQ(::write(start[1], "gg", 2), 2);
    ::close(start[1]);
    ::close(start[0]);
    // Both must exit with 0 within 60 seconds.
    EXPECT_EQ(waitForChild(first, std::chrono::seconds(60)), 0);
    EXPECT_EQ(waitForChild(second, std::chrono::seconds(60)), 0);

    // Each name was created by exactly one of them; the other heard that it exists. A key set by both
    // is one variable, which both were handed.
    std::map<std::string, std::multiset<std::string>> answers;
    for (const char* report : {"first.txt", "second.txt"}) {
        const auto lines = linesOf(folder.path() / report);
        EXPECT_EQ(lines.size(), 3u * names) << report;
        // Each line is keyed by everything before its last space, the call and the name, with the
        // last word as the answer, so both children's answers to one call collect under one key.
        for (const std::string& line : lines) answers[line.substr(0, line.rfind(' '))].insert(line.substr(line.rfind(' ') + 1));
    }
    for (const auto& [call, results] : answers) {
        SCOPED_TRACE(call);
        if (call.starts_with("variable")) {
            // Every variable key must have answers from both children.
            ASSERT_EQ(results.size(), 2u);
            EXPECT_EQ(*results.begin(), *results.rbegin()) << "both were handed the same variable";
        } else {
            // Exactly one child created each project or environment, and the other was told it
            // exists.
            EXPECT_EQ(results, (std::multiset<std::string>{"created", "exists"}));
        }
    }

    // The store holds each name once, with distinct orders, and each secret has its value and no other.
    Program reader(folder.path());
    std::map<std::string, int> projects;
    for (const auto& project : reader.store.listProjects()) ++projects[project->name()];
    for (const auto& [name, count] : projects) EXPECT_EQ(count, 1) << name;
    // 21 projects: Shared plus P0 to P19.
    EXPECT_EQ(projects.size(), static_cast<std::size_t>(names + 1));

    const auto shared = reader.store.getProject("Shared");
    std::set<std::string> environmentNames;
    std::set<std::int64_t> environmentOrders;
    for (const auto& environment : reader.store.listEnvironments(*shared)) {
        EXPECT_TRUE(environmentNames.insert(environment->name()).second) << environment->name();
        // Distinct orders show that concurrent creations did not take the same next order.
        EXPECT_TRUE(environmentOrders.insert(environment->order()).second) << "order " << environment->order();
    }
    // 21 environments: development plus E0 to E19.
    EXPECT_EQ(environmentNames.size(), static_cast<std::size_t>(names + 1));

    std::set<std::string> keys;
    std::set<std::int64_t> variableOrders;
    std::set<Uuid> secretIds;
    for (const auto& variable : shared->variables()) {
        EXPECT_TRUE(keys.insert(variable->key()).second) << variable->key();
        EXPECT_TRUE(variableOrders.insert(variable->order()).second) << "order " << variable->order();
        if (!variable->isSecret()) continue;
        secretIds.insert(variable->id());
        // Key K<n> must hold value v<n>; substr(1) drops the leading K.
        EXPECT_EQ(reader.storage.retrieve(variable->id()), "v" + variable->key().substr(1));
    }
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(names));
    const auto stored = reader.storage.allSecretIds();
    // The secrets file must hold exactly the secret variables' ids.
    EXPECT_EQ(std::set<Uuid>(stored.begin(), stored.end()), secretIds) << "no orphan and no missing secret";
}
