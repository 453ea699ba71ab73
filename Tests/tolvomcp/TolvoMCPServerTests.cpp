/*
 * Checks the JSON-RPC answers of the server built by TolvoMCPServer::makeServer for initialize,
 * tools/list, tools/call, resources and unknown methods, driven one line at a time through
 * handleLine. Tools run on an OwnStore in memory and resources come from a FakeResourceSource, so
 * the two paths can be checked apart. OwnStore counts how often the server asks for its store,
 * which shows the store is fetched only when a known tool runs. The last test runs the built
 * binary in a child process with a temporary HOME whose store cannot be written, feeding it
 * requests from a file and reading its replies from another.
 */
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "FakeResourceSource.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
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
    // Members are built in declaration order, and each one below uses those above it (the secrets
    // use the folder's path, the keychain uses the keyring and the secrets, the store uses the
    // keychain), so reordering them would hand over objects not yet built.
    tolvo::testing::TemporaryFolder folder;
    platform::MemoryKeyring keyring;
    SecureStorage secrets{folder.path()};
    KeychainService keychain{keyring, secrets};
    DataStore store{ModelConfiguration::inMemory(), keychain};
    // The number of times the server asked for the store through access().
    int asked = 0;

    // The returned accessor captures this, so it must not outlive the OwnStore it came from.
    StoreAccess access() {
        return [this]() -> DataStore& {
            ++asked;
            return store;
        };
    }
};

class TolvoMCPServerTest : public ::testing::Test {
protected:
    // own is declared before store and server, so it is built before the server takes
    // own.access(), and it is destroyed after the server.
    TolvoMCPServerTest()
        : store(std::make_shared<testing::FakeResourceSource>()), server(TolvoMCPServer::makeServer(store, own.access())) {}

    // Each request takes the next id, expects exactly one reply line, and checks that the reply
    // echoes that id.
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
    // The server answers with the protocol version the client sent.
    EXPECT_EQ(result["protocolVersion"], "2025-06-18");
    EXPECT_EQ(result["capabilities"],
              json::parse(R"({"resources":{"listChanged":false,"subscribe":false},"tools":{"listChanged":false}})"));
    EXPECT_EQ(result["instructions"].get<std::string>(), expectedInstructions);
    // Pins the constant's own length in bytes, so an edit to the expected text is caught too.
    EXPECT_EQ(expectedInstructions.size(), 523u);
}

TEST_F(TolvoMCPServerTest, ToolsListAnnouncesTheFourteenToolsInTableOrder) {
    // The expected tool list is read from a JSON fixture in a folder the build defines as a string
    // literal.
    std::ifstream fixture(TOLVO_E2E_FIXTURES "/tools.json");
    ASSERT_TRUE(fixture.good());
    const json expected = json::parse(fixture);

    // The cursor is ignored; every tool comes back in one page.
    const json result = request("tools/list", {{"cursor", "abc"}})["result"];
    EXPECT_EQ(result, (json{{"tools", expected}})); // one page: no "nextCursor"
    ASSERT_EQ(result["tools"].size(), 14u);
    // Each tool carries exactly three fields.
    for (const json& tool : result["tools"]) EXPECT_EQ(tool.size(), 3u) << tool["name"];
    // The first tool in the table takes no arguments, so its schema has empty properties.
    EXPECT_EQ(result["tools"][0]["inputSchema"], json::parse(R"({"properties":{},"type":"object"})"));
    EXPECT_EQ(request("tools/list")["result"], result);
}

TEST_F(TolvoMCPServerTest, UnknownToolNamesAreUserLevelErrors) {
    // Names must match exactly: other letter case, a trailing space, an empty name or a prefixed
    // name are each answered as a tool result with isError, not as a JSON-RPC error.
    for (const std::string name : {"LIST_PROJECTS", "list_projects ", "", "tolvo/list"}) {
        EXPECT_EQ(request("tools/call", {{"name", name}, {"arguments", {{"name", "x"}}}})["result"],
                  (json{{"content", json::array({{{"type", "text"}, {"text", "Unknown tool: " + name}}})}, {"isError", true}}));
    }
}

TEST_F(TolvoMCPServerTest, CallsReachTheHandlerOfTheirNameOnTheStoreTheServerWasGiven) {
    own.store.createProject("Web", "globe", {{"development", "hammer.fill"}});
    // The routed call gives the same JSON as calling the handler directly on own.store.
    EXPECT_EQ(request("tools/call", {{"name", "list_projects"}})["result"], tools::listProjects(own.store, {}).toJson());
    EXPECT_EQ(request("tools/call", {{"name", "list_projects"}})["result"]["content"][0]["text"],
              "Projects (1):\n  - Web (1 environments, 0 variables, 0 secrets)");
    // The arguments carry both "name" and "project", so each handler finds whichever key it reads,
    // and the routed and direct calls see the same input.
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
    // None of these runs a known tool, including the unknown name and the call without a name, so
    // the store was never asked for.
    EXPECT_EQ(own.asked, 0);

    request("tools/call", {{"name", "list_projects"}});
    request("tools/call", {{"name", "get_project"}, {"arguments", {{"name", "Web"}}}});
    // Each known-tool call asks once, even get_project on a project that does not exist.
    EXPECT_EQ(own.asked, 2);
}

TEST_F(TolvoMCPServerTest, MalformedToolCallsAreInvalidParams) {
    // -32602 is invalid params; the message is "Invalid params: " followed by the detail.
    EXPECT_EQ(
        request("tools/call")["error"],
        json::parse(
            R"({"code":-32602,"data":{"detail":"Missing required parameter: name"},"message":"Invalid params: Missing required parameter: name"})"));
    // A name that is not text counts as missing.
    EXPECT_EQ(request("tools/call", {{"name", 7}})["error"]["code"], -32602);
    EXPECT_EQ(
        request("tools/call", {{"name", "get_project"}, {"arguments", json::array({"x"})}})["error"],
        json::parse(
            R"({"code":-32602,"data":{"detail":"The arguments must be an object"},"message":"Invalid params: The arguments must be an object"})"));
}

TEST_F(TolvoMCPServerTest, ResourcesAreServedFromTheSource) {
    store->projects = {{"P", {{"development", {{"K", "v", false}}}}, 1}};
    // The all-projects entry comes first, then the project's environments entry, then one
    // variables entry per environment; the cursor is ignored.
    EXPECT_EQ(request("resources/list", {{"cursor", "x"}})["result"], json::parse(R"({"resources":[
        {"description":"List of all Tolvo projects","mimeType":"text/plain","name":"All Projects","uri":"tolvo://projects"},
        {"description":"Environments in P","mimeType":"text/plain","name":"P - Environments","uri":"tolvo://project/P/environments"},
        {"description":"Variables in P/development","mimeType":"text/plain","name":"P/development - Variables","uri":"tolvo://project/P/development/variables"}]})"));
    EXPECT_EQ(
        request("resources/read", {{"uri", "tolvo://project/P/development/variables"}})["result"],
        json::parse(
            R"({"contents":[{"text":"# Variables in P/development\n\n- K=v","uri":"tolvo://project/P/development/variables"}]})"));
    // A URI outside the tolvo scheme is invalid params that names the URI.
    EXPECT_EQ(
        request("resources/read", {{"uri", "file:///etc/passwd"}})["error"],
        json::parse(
            R"({"code":-32602,"data":{"detail":"Unknown resource URI: file:///etc/passwd"},"message":"Invalid params: Unknown resource URI: file:///etc/passwd"})"));
    EXPECT_EQ(request("resources/read")["error"]["data"]["detail"], "Missing required parameter: uri");

    // Setting failure makes the fake source throw, which the server answers as an internal error
    // carrying that text as its detail.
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
        // The message is "Method not found: " followed by the detail that names the method.
        EXPECT_EQ(request(method)["error"]["message"], "Method not found: Unknown method: " + method);
    }
}

// The built tolvo-mcp on a HOME whose shared store exists but cannot be written (its folder, or the
// file): it does not fall back to another, empty store; every tool call answers an error that names the
// store file and the reason, where an assistant shows it.
TEST(TolvoMCPServerProcess, AnUnwritableSharedStoreAnswersEveryToolCallWithItsFileAndReason) {
    namespace fs = std::filesystem;
    // Two ways of making the store unwritable: take write permission from its folder, or from the
    // file itself.
    const struct {
        const char* name;
        std::function<void(const fs::path& store)> makeReadOnly;
    } cases[] = {
        {"read-only folder",
         [](const fs::path& store) { fs::permissions(store.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); }},
        {"read-only file", [](const fs::path& store) { fs::permissions(store, fs::perms::owner_read); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tolvo::testing::TemporaryHome home;
        // The store file sits where tolvo-mcp looks for its shared store under HOME.
        const fs::path store =
            home.path() / ".local/share/group.com.mossgatelabs.tolvo/Library/Application Support/default.store";
        {
            // The inner scope closes the container before the permissions change and the child
            // opens the file.
            ModelContainer container(ModelConfiguration::file(store));
            container.mainContext().insert(Project::create("Web", "#8E8E93", "folder.fill"));
            container.mainContext().save();
        }
        const fs::path requests = home.path() / "requests.jsonl";
        const fs::path replies = home.path() / "replies.jsonl";
        // The initialized notification has no id and gets no reply, so three replies are expected:
        // initialize plus the two tool calls, one reading and one writing.
        std::ofstream(requests)
            << R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
               "\n"
            << R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
               "\n"
            << R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_projects","arguments":{}}})"
               "\n"
            << R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"create_project","arguments":{"name":"Elsewhere"}}})"
               "\n";
        // Permissions drop only after the request file is written; that file lies outside the
        // store's folder and stays readable.
        c.makeReadOnly(store);

        const auto exitCode = tolvo::testing::runWithoutPrivileges(
            home.path(),
            [&]() -> int {
                // Both descriptors are opened with O_CLOEXEC, so the originals close on exec while
                // the copies that dup2 makes on 0 and 1 stay open.
                const int in = ::open(requests.c_str(), O_RDONLY | O_CLOEXEC);
                const int out = ::open(replies.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                // 251 marks a failed redirect and 252 a failed exec, since execl returns only on
                // failure, so a nonzero exit points at the setup rather than at the server.
                if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0) return 251;
                ::execl(TOLVO_MCP_BINARY, TOLVO_MCP_BINARY, static_cast<char*>(nullptr));
                return 252;
            },
            std::chrono::seconds(30));
        ASSERT_EQ(exitCode, 0);

        std::ifstream lines(replies);
        std::map<int, json> byID;
        for (std::string line; std::getline(lines, line);) {
            const json reply = json::parse(line);
            // Replies are keyed by id, and a reply without one goes under 0.
            byID[reply.value("id", 0)] = reply;
        }
        ASSERT_EQ(byID.size(), 3u);
        for (const int id : {2, 3}) {
            SCOPED_TRACE(id);
            const json& reply = byID[id];
            ASSERT_TRUE(reply.contains("error")) << reply.dump();
            const std::string message = reply["error"].value("message", "");
            // Each error names the store's full path and the system's "Permission denied" reason.
            EXPECT_NE(message.find(store.string()), std::string::npos) << message;
            EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
        }
        // No fallback store was made under another folder.
        EXPECT_FALSE(fs::exists(home.path() / ".local/share/tolvo")) << "no other store was made";
        // Write permission is restored on the folder so the store can be opened again; in the
        // read-only-file case the file stays read-only, which reading allows.
        fs::permissions(store.parent_path(), fs::perms::owner_all);
        ModelContainer after(ModelConfiguration::file(store));
        // The store still holds only the one project inserted before the run.
        EXPECT_EQ(after.mainContext().fetchCount<Project>(), 1u) << "the user's store is as it was";
    }
}

} // namespace
} // namespace tolvo::server
