// The store-backed tools where the end-to-end suite cannot reach: failures of the store and of the
// secrets file, secrets that cannot be read, and argument kinds a client rarely sends. The tools work
// on DataStore::shared(), in this test program's private HOME; each test starts from an empty store.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeResourceSource.hpp"
#include "ProcessStore.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

// Fixture for the tools on the process-wide store: each test gets its own server, but every test
// shares the one DataStore::shared(), so the constructor clears it.
class StoreToolsTest : public ::testing::Test {
protected:
    StoreToolsTest()
        : server(TolvoMCPServer::makeServer(std::make_shared<testing::FakeResourceSource>(), testing::processStore)) {
        DataStore& store = DataStore::shared();
        // Projects survive from one test to the next in this program, so every project is deleted
        // first; otherwise an earlier test's "Web" would still be there when a test creates it
        // again.
        for (const auto& project : store.listProjects()) store.deleteProject(*project);
    }

    // The whole answer of one "tools/call": its result, or its error.
    json call(const std::string& tool, json arguments) {
        const json message = {{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
        // A missing reply parses as an empty object, so the test's checks fail on absent fields
        // rather than the parse throwing.
        return json::parse(server.handleLine(message.dump()).value_or("{}"));
    }
    // Returns the text of the first content block of a successful call, or "<no text>" when there
    // is none, and records a test failure when the result carries isError.
    std::string text(const std::string& tool, json arguments) {
        const json answer = call(tool, std::move(arguments));
        EXPECT_FALSE(answer["result"].contains("isError")) << answer;
        return answer["result"]["content"][0].value("text", "<no text>");
    }

    // Reads a variable straight from the store, without going through the tools, and only from the
    // "development" environment; it returns null when the project is missing, but the project must
    // have a development environment.
    std::shared_ptr<Variable> stored(const std::string& project, const std::string& key) {
        DataStore& store = DataStore::shared();
        const auto p = store.getProject(project);
        return p ? store.getVariable(key, *store.getEnvironment("development", *p), *p) : nullptr;
    }

    mcp::Server server;
};

// failNextSave makes the next save fail. -32603 is the JSON-RPC internal error, and its message is
// "Internal error: " followed by the detail.
TEST_F(StoreToolsTest, AFailedSaveIsAnInternalErrorAndLeavesNothingBehind) {
    DataStore::shared().context().failNextSave();
    const json answer = call("create_project", {{"name", "Web"}});
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["error"]["code"], -32603);
    const std::string detail = answer["error"]["data"].value("detail", "");
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(answer["error"]["message"], "Internal error: " + detail);

    // Neither the project nor any of its environments was kept, so a retry is not a duplicate.
    EXPECT_EQ(text("list_projects", json::object()), "No projects found. Create one in the Tolvo app first.");
    // The same name now succeeds and gets its three default environments, each empty.
    EXPECT_EQ(text("create_project", {{"name", "Web"}}),
              "Created project 'Web' with environments: development, preview, production");
    EXPECT_EQ(text("list_environments", {{"project", "Web"}}),
              "Environments in 'Web' (3):\n  - development (0 variables, 0 secrets)\n"
              "  - preview (0 variables, 0 secrets)\n  - production (0 variables, 0 secrets)");
}

TEST_F(StoreToolsTest, AFailedSecretWriteStoresNothing) {
    text("create_project", {{"name", "Web"}});
    // Only the next secret write fails, so the second set_variable below writes normally.
    SecureStorage::shared().failNextWrites(1);
    const json answer =
        call("set_variable",
             {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}, {"value", "s3cret"}, {"secret", true}});
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["error"]["code"], -32603);
    // The rejected secret text appears nowhere in the error answer.
    EXPECT_EQ(answer.dump().find("s3cret"), std::string::npos);
    // No variable record is left behind by the failed write.
    EXPECT_EQ(stored("Web", "TOKEN"), nullptr);

    // An existing secret keeps its value when its update cannot be written.
    text("set_variable",
         {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}, {"value", "first"}, {"secret", true}});
    SecureStorage::shared().failNextWrites(1);
    // This update sends no secret flag, yet it still fails while secret writes fail, and the first
    // value stays.
    EXPECT_EQ(call("set_variable",
                   {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}, {"value", "second"}})["error"]["code"],
              -32603);
    EXPECT_EQ(text("get_variable", {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}}),
              "TOKEN=first\nSecret: yes\nShared: no");
}

TEST_F(StoreToolsTest, AnUnreadableSecretShowsAsErrorAndTheCallSucceeds) {
    text("create_project", {{"name", "Web"}});
    text("set_variable", {{"project", "Web"}, {"environment", "development"}, {"key", "A"}, {"value", "plain"}});
    text("set_variable",
         {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}, {"value", "gone"}, {"secret", true}});
    const auto token = stored("Web", "TOKEN");
    ASSERT_NE(token, nullptr);
    // Removing the secret's entry by the variable's id leaves a variable whose value cannot be
    // read.
    SecureStorage::shared().remove(token->id());

    // The unreadable value shows as [ERROR] while A lists normally and the call reports no error.
    EXPECT_EQ(text("list_variables", {{"project", "Web"}, {"environment", "development"}, {"include_secrets", true}}),
              "Variables in 'Web/development' (2):\n  A=plain\n  TOKEN=[ERROR] [secret]");
    EXPECT_EQ(text("get_variable", {{"project", "Web"}, {"environment", "development"}, {"key", "TOKEN"}}),
              "TOKEN=[ERROR]\nSecret: yes\nShared: no");
}

TEST_F(StoreToolsTest, EmptyNotesShowNothingAndAnEmptyFilterKeepsEverything) {
    text("create_project", {{"name", "Web"}});
    text("set_variable", {{"project", "Web"}, {"environment", "development"}, {"key", "A"}, {"value", "1"}, {"notes", ""}});
    text("set_variable", {{"project", "Web"}, {"environment", "development"}, {"key", "B"}, {"value", "2"}, {"notes", "n"}});
    // Empty notes are stored as an empty string, not left absent, so the checks below test the
    // display rule.
    ASSERT_EQ(stored("Web", "A")->notes(), std::optional<std::string>(""));

    // An empty filter keeps both variables; B's notes add an indented "# n" line, and A's empty
    // notes add nothing.
    EXPECT_EQ(text("list_variables", {{"project", "Web"}, {"environment", "development"}, {"filter", ""}}),
              "Variables in 'Web/development' (2):\n  A=1\n  B=2\n    # n");
    EXPECT_EQ(text("get_variable", {{"project", "Web"}, {"environment", "development"}, {"key", "A"}}),
              "A=1\nSecret: no\nShared: no");
}

TEST_F(StoreToolsTest, ArgumentsOfOtherKindsCountAsAbsent) {
    // An icon that is not text takes the default; empty text is an icon of its own.
    text("create_project", {{"name", "A"}, {"icon", json::array()}});
    text("create_project", {{"name", "B"}, {"icon", ""}});
    // The array icon falls back to the default "folder.fill", while the empty text is kept as
    // given.
    EXPECT_EQ(DataStore::shared().getProject("A")->icon(), "folder.fill");
    EXPECT_EQ(DataStore::shared().getProject("B")->icon(), "");
    text("create_environment", {{"project", "A"}, {"name", "Production EU"}, {"icon", 3}});
    // The environment is looked up as "production eu"; the numeric icon gave it the icon
    // "shippingbox.fill".
    EXPECT_EQ(DataStore::shared().getEnvironment("production eu", *DataStore::shared().getProject("A"))->icon(),
              "shippingbox.fill");

    // Only a boolean or the text "true" in any letter case makes a secret.
    const json flags = json::array({1, "yes", " true", nullptr, false, "tRuE", true});
    // Indexes 0 to 4 (1, "yes", " true", null, false) must not make a secret, and 5 and 6 ("tRuE",
    // true) must, hence i >= 5.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::string key = "K" + std::to_string(i);
        text("set_variable",
             {{"project", "A"}, {"environment", "development"}, {"key", key}, {"value", "v"}, {"secret", flags[i]}});
        EXPECT_EQ(stored("A", key)->isSecret(), i >= 5) << flags[i];
    }
    // Notes that are not text leave the stored ones alone.
    text("set_variable", {{"project", "A"}, {"environment", "development"}, {"key", "K0"}, {"value", "v"}, {"notes", "kept"}});
    // The value changes to "w", but the numeric notes count as absent, so the notes stay "kept".
    text("set_variable", {{"project", "A"}, {"environment", "development"}, {"key", "K0"}, {"value", "w"}, {"notes", 5}});
    EXPECT_EQ(stored("A", "K0")->notes(), std::optional<std::string>("kept"));
}

} // namespace
} // namespace tolvo::server
