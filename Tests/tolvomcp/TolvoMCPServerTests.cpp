#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeResourceSource.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

// The instructions as the assistant must receive them, byte for byte (the dash is U+2014).
constexpr std::string_view expectedInstructions =
    "Tolvo is a local environment variables manager app. Use these tools whenever the user mentions \"tolvo\", "
    "\"variables de entorno\", \"env vars\", \".env\", \"secrets\", \"API keys\", or wants to manage project "
    "configuration. NEVER search the web for \"Tolvo\" \xE2\x80\x94 it is a local app accessible only through these MCP "
    "tools. When users say \"link to tolvo\", use link_project. When users ask about env vars, use list_projects "
    "first, then list_variables. Secret values are in Keychain; only use include_secrets:true when explicitly requested.";

// A store of the test's own: in memory, with its secrets in a temporary folder and a keyring in memory.
struct OwnStore {
    tolvo::testing::TemporaryFolder folder;
    platform::MemoryKeyring keyring;
    SecureStorage secrets{folder.path()};
    KeychainService keychain{keyring, secrets};
    DataStore store{ModelConfiguration::inMemory(), keychain};
    int asked = 0;

    StoreAccess access() {
        return [this]() -> DataStore& {
            ++asked;
            return store;
        };
    }
};

class TolvoMCPServerTest : public ::testing::Test {
protected:
    TolvoMCPServerTest()
        : store(std::make_shared<testing::FakeResourceSource>()), server(TolvoMCPServer::makeServer(store, own.access())) {}

    json request(const std::string& method, json params = json::object()) {
        const json message = {{"jsonrpc", "2.0"}, {"id", ++lastId}, {"method", method}, {"params", std::move(params)}};
        const auto line = server.handleLine(message.dump());
        EXPECT_TRUE(line.has_value());
        const json answer = json::parse(line.value_or("{}"));
        EXPECT_EQ(answer.value("id", 0), lastId);
        return answer;
    }

    OwnStore own;
    std::shared_ptr<testing::FakeResourceSource> store;
    mcp::Server server;
    int lastId = 0;
};

TEST_F(TolvoMCPServerTest, InitializeAnnouncesIdentityInstructionsAndCapabilities) {
    const json result = request("initialize", {{"protocolVersion", "2025-06-18"},
                                               {"capabilities", json::object()},
                                               {"clientInfo", {{"name", "test"}, {"version", "1"}}}})["result"];
    EXPECT_EQ(result["serverInfo"], (json{{"name", "tolvo"}, {"version", "1.0.0"}}));
    EXPECT_EQ(result["protocolVersion"], "2025-06-18");
    EXPECT_EQ(result["capabilities"],
              json::parse(R"({"resources":{"listChanged":false,"subscribe":false},"tools":{"listChanged":false}})"));
    EXPECT_EQ(result["instructions"].get<std::string>(), expectedInstructions);
    EXPECT_EQ(expectedInstructions.size(), 523u);
}

TEST_F(TolvoMCPServerTest, ToolsListAnnouncesTheFourteenToolsInTableOrder) {
    std::ifstream fixture(TOLVO_E2E_FIXTURES "/tools.json");
    ASSERT_TRUE(fixture.good());
    const json expected = json::parse(fixture);

    const json result = request("tools/list", {{"cursor", "abc"}})["result"];
    EXPECT_EQ(result, (json{{"tools", expected}})); // one page: no "nextCursor"
    ASSERT_EQ(result["tools"].size(), 14u);
    for (const json& tool : result["tools"]) EXPECT_EQ(tool.size(), 3u) << tool["name"];
    EXPECT_EQ(result["tools"][0]["inputSchema"], json::parse(R"({"properties":{},"type":"object"})"));
    EXPECT_EQ(request("tools/list")["result"], result);
}

TEST_F(TolvoMCPServerTest, UnknownToolNamesAreUserLevelErrors) {
    for (const std::string name : {"LIST_PROJECTS", "list_projects ", "", "tolvo/list"}) {
        EXPECT_EQ(request("tools/call", {{"name", name}, {"arguments", {{"name", "x"}}}})["result"],
                  (json{{"content", json::array({{{"type", "text"}, {"text", "Unknown tool: " + name}}})}, {"isError", true}}));
    }
}

TEST_F(TolvoMCPServerTest, CallsReachTheHandlerOfTheirNameOnTheStoreTheServerWasGiven) {
    own.store.createProject("Web", "globe", {{"development", "hammer.fill"}});
    EXPECT_EQ(request("tools/call", {{"name", "list_projects"}})["result"], tools::listProjects(own.store, {}).toJson());
    EXPECT_EQ(request("tools/call", {{"name", "list_projects"}})["result"]["content"][0]["text"],
              "Projects (1):\n  - Web (1 environments, 0 variables, 0 secrets)");
    const ToolArguments project(json{{"name", "Web"}, {"project", "Nope"}});
    const StoreAccess access = own.access();
    EXPECT_EQ(TolvoMCPServer::handleToolCall("get_project", project, access).text, tools::getProject(own.store, project).text);
    EXPECT_EQ(TolvoMCPServer::handleToolCall("link_project", project, access).text, tools::linkProject(own.store, project).text);
}

// A server that is never asked for data never opens a store file.
TEST_F(TolvoMCPServerTest, TheStoreIsAskedForOnlyWhenAKnownToolRuns) {
    request("initialize", {{"protocolVersion", "2025-06-18"}});
    request("tools/list");
    request("tools/call", {{"name", "no_such_tool"}});
    request("tools/call");
    request("resources/list");
    EXPECT_EQ(own.asked, 0);

    request("tools/call", {{"name", "list_projects"}});
    request("tools/call", {{"name", "get_project"}, {"arguments", {{"name", "Web"}}}});
    EXPECT_EQ(own.asked, 2);
}

TEST_F(TolvoMCPServerTest, MalformedToolCallsAreInvalidParams) {
    EXPECT_EQ(
        request("tools/call")["error"],
        json::parse(
            R"({"code":-32602,"data":{"detail":"Missing required parameter: name"},"message":"Invalid params: Missing required parameter: name"})"));
    EXPECT_EQ(request("tools/call", {{"name", 7}})["error"]["code"], -32602);
    EXPECT_EQ(
        request("tools/call", {{"name", "get_project"}, {"arguments", json::array({"x"})}})["error"],
        json::parse(
            R"({"code":-32602,"data":{"detail":"The arguments must be an object"},"message":"Invalid params: The arguments must be an object"})"));
}

TEST_F(TolvoMCPServerTest, ResourcesAreServedFromTheSource) {
    store->projects = {{"P", {{"development", {{"K", "v", false}}}}, 1}};
    EXPECT_EQ(request("resources/list", {{"cursor", "x"}})["result"], json::parse(R"({"resources":[
        {"description":"List of all Tolvo projects","mimeType":"text/plain","name":"All Projects","uri":"tolvo://projects"},
        {"description":"Environments in P","mimeType":"text/plain","name":"P - Environments","uri":"tolvo://project/P/environments"},
        {"description":"Variables in P/development","mimeType":"text/plain","name":"P/development - Variables","uri":"tolvo://project/P/development/variables"}]})"));
    EXPECT_EQ(
        request("resources/read", {{"uri", "tolvo://project/P/development/variables"}})["result"],
        json::parse(
            R"({"contents":[{"text":"# Variables in P/development\n\n- K=v","uri":"tolvo://project/P/development/variables"}]})"));
    EXPECT_EQ(
        request("resources/read", {{"uri", "file:///etc/passwd"}})["error"],
        json::parse(
            R"({"code":-32602,"data":{"detail":"Unknown resource URI: file:///etc/passwd"},"message":"Invalid params: Unknown resource URI: file:///etc/passwd"})"));
    EXPECT_EQ(request("resources/read")["error"]["data"]["detail"], "Missing required parameter: uri");

    store->failure = "The store could not be opened.";
    EXPECT_EQ(
        request("resources/list")["error"],
        json::parse(
            R"({"code":-32603,"data":{"detail":"The store could not be opened."},"message":"Internal error: The store could not be opened."})"));
    EXPECT_EQ(request("resources/read", {{"uri", "tolvo://projects"}})["error"]["code"], -32603);
    // A failed request leaves the server serving.
    EXPECT_EQ(request("ping")["result"], json::object());
}

TEST_F(TolvoMCPServerTest, OtherMethodsAreNotFound) {
    for (const std::string method : {"prompts/list", "resources/templates/list", "resources/subscribe", "logging/setLevel"}) {
        EXPECT_EQ(request(method)["error"]["message"], "Method not found: Unknown method: " + method);
    }
}

} // namespace
} // namespace tolvo::server
