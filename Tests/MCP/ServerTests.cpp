#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "MCP/MCPError.hpp"
#include "MCP/Server.hpp"

namespace tolvo::mcp {
namespace {

using nlohmann::json;

class ServerTest : public ::testing::Test {
protected:
    ServerTest() : server({"demo", "2.1.0"}, std::string("Use the demo tools."), json{{"tools", {{"listChanged", false}}}}) {
        server.registerHandler("echo", [this](const json& params) {
            ++calls;
            return json{{"params", params}};
        });
        server.registerHandler("fail/params",
                               [](const json&) -> json { throw MCPError::invalidParams("Missing required parameter: name"); });
        server.registerHandler("fail/internal", [](const json&) -> json { throw std::runtime_error("The disk is full."); });
        server.registerHandler("fail/other", [](const json&) -> json { throw 42; });
        server.registerHandler("text", [](const json& params) { return json{{"text", params.at("text")}}; });
    }

    std::string answer(std::string_view line) {
        auto out = server.handleLine(line);
        EXPECT_TRUE(out.has_value()) << line;
        return out.value_or("");
    }

    Server server;
    int calls = 0;
};

TEST_F(ServerTest, InitializeAnswersIdentityAndNegotiatesTheVersion) {
    EXPECT_EQ(
        answer(
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})"),
        R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the demo tools.","protocolVersion":"2025-06-18","serverInfo":{"name":"demo","version":"2.1.0"}}})");

    struct Case {
        json params;
        std::string expected;
    };
    const Case cases[] = {
        {{{"protocolVersion", "2024-11-05"}}, "2024-11-05"},
        {{{"protocolVersion", "2025-03-26"}}, "2025-03-26"},
        {{{"protocolVersion", "2025-11-25"}}, "2025-11-25"},
        {{{"protocolVersion", "2024-10-07"}}, "2025-11-25"}, // too old for us: the newest is offered
        {{{"protocolVersion", "2099-01-01"}}, "2025-11-25"},
        {{{"protocolVersion", 20250618}}, "2025-11-25"},
        {json::object(), "2025-11-25"},
    };
    for (const Case& c : cases) {
        const json request = {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "initialize"}, {"params", c.params}};
        const json reply = json::parse(answer(request.dump()));
        EXPECT_EQ(reply["result"]["protocolVersion"], c.expected) << c.params;
    }
    // Without params, and asked again: answered every time.
    EXPECT_EQ(json::parse(answer(R"({"jsonrpc":"2.0","id":2,"method":"initialize"})"))["result"]["serverInfo"]["name"], "demo");
    EXPECT_EQ(json::parse(answer(R"({"jsonrpc":"2.0","id":3,"method":"initialize"})"))["result"]["serverInfo"]["name"], "demo");
}

TEST_F(ServerTest, InstructionsAreLeftOutWhenThereAreNone) {
    Server bare({"bare", "0.1"}, std::nullopt, json::object());
    EXPECT_EQ(
        *bare.handleLine(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"),
        R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{},"protocolVersion":"2024-11-05","serverInfo":{"name":"bare","version":"0.1"}}})");
}

TEST_F(ServerTest, PingAndRequestsAreServedWithoutInitialize) {
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"echo","params":{"b":[1,2],"a":null}})"),
              R"({"id":2,"jsonrpc":"2.0","result":{"params":{"a":null,"b":[1,2]}}})");
    // Absent or null params reach the handler as an empty object.
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":3,"method":"echo"})"), R"({"id":3,"jsonrpc":"2.0","result":{"params":{}}})");
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":4,"method":"echo","params":null})"),
              R"({"id":4,"jsonrpc":"2.0","result":{"params":{}}})");
    EXPECT_EQ(calls, 3);
}

TEST_F(ServerTest, NotificationsAndResponsesAreNeverAnswered) {
    for (const char* line : {
             R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
             R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1,"reason":"x"}})",
             R"({"jsonrpc":"2.0","method":"notifications/something/new","params":[1]})",
             R"({"jsonrpc":"2.0","method":"echo"})", // a request method sent as a notification runs nothing
             R"({"jsonrpc":"2.0","id":5,"result":{}})",
             R"({"jsonrpc":"2.0","id":"x","error":{"code":-1,"message":"no"}})",
             "",
             "  \t\r",
         }) {
        EXPECT_EQ(server.handleLine(line), std::nullopt) << line;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ServerTest, UnregisteredMethodsAreNotFound) {
    for (const std::string method : {"prompts/list", "resources/templates/list", "server/discover", "Echo", "initialize "}) {
        const json request = {{"jsonrpc", "2.0"}, {"id", 9}, {"method", method}};
        EXPECT_EQ(answer(request.dump()), R"({"error":{"code":-32601,"data":{"detail":"Unknown method: )" + method +
                                              R"("},"message":"Method not found: Unknown method: )" + method +
                                              R"("},"id":9,"jsonrpc":"2.0"})");
    }
}

TEST_F(ServerTest, MalformedJsonIsAParseErrorWithNullId) {
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error: Invalid JSON"},"id":null,"jsonrpc":"2.0"})";
    for (const char* line : {
             R"({"jsonrpc":"2.0","id":1,"method":"ping")",
             R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})",
             "not json",
             "{'jsonrpc':'2.0'}",
             "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xffng\"}",
         }) {
        EXPECT_EQ(answer(line), parseError) << line;
    }
}

TEST_F(ServerTest, InvalidRequestsAreRejected) {
    struct Case {
        const char* line;
        const char* id;
        const char* detail;
    };
    const Case cases[] = {
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "null", "Batch requests are not supported"},
        {"[]", "null", "Batch requests are not supported"},
        {"42", "null", "A message must be a JSON object"},
        {R"("ping")", "null", "A message must be a JSON object"},
        {"null", "null", "A message must be a JSON object"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "null", "The id must be a string or a number"},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", "null", "The id must be a string or a number"},
        {R"({"jsonrpc":"2.0","id":{"n":1},"method":"ping"})", "null", "The id must be a string or a number"},
        {R"({"id":4,"method":"ping"})", "4", R"(The jsonrpc member must be \"2.0\")"},
        {R"({"jsonrpc":"1.0","id":"v","method":"ping"})", R"("v")", R"(The jsonrpc member must be \"2.0\")"},
        {R"({"jsonrpc":2.0,"id":4,"method":"ping"})", "4", R"(The jsonrpc member must be \"2.0\")"},
        {R"({"jsonrpc":"2.0","id":5})", "5", "The method is missing"},
        {R"({"jsonrpc":"2.0"})", "null", "The method is missing"},
        {R"({"jsonrpc":"2.0","id":6,"method":7})", "6", "The method must be a string"},
        {R"({"jsonrpc":"2.0","id":8,"method":"echo","params":[1,2]})", "8", "The params must be an object"},
        {R"({"jsonrpc":"2.0","id":8,"method":"echo","params":"x"})", "8", "The params must be an object"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer(c.line), std::string(R"({"error":{"code":-32600,"data":{"detail":")") + c.detail +
                                      R"("},"message":"Invalid Request: )" + c.detail + R"("},"id":)" + c.id +
                                      R"(,"jsonrpc":"2.0"})")
            << c.line;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ServerTest, TheIdIsEchoedWithItsExactType) {
    for (const char* id : {"0", "-7", "1.5", "9007199254740993", "18446744073709551615", R"("")", R"("42")", R"("a/b é")"}) {
        const std::string out = answer(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}");
        EXPECT_EQ(out, std::string(R"({"id":)") + id + R"(,"jsonrpc":"2.0","result":{}})");
    }
}

TEST_F(ServerTest, HandlerErrorsBecomeJsonRpcErrors) {
    EXPECT_EQ(
        answer(R"({"jsonrpc":"2.0","id":1,"method":"fail/params"})"),
        R"({"error":{"code":-32602,"data":{"detail":"Missing required parameter: name"},"message":"Invalid params: Missing required parameter: name"},"id":1,"jsonrpc":"2.0"})");
    EXPECT_EQ(
        answer(R"({"jsonrpc":"2.0","id":"2","method":"fail/internal"})"),
        R"({"error":{"code":-32603,"data":{"detail":"The disk is full."},"message":"Internal error: The disk is full."},"id":"2","jsonrpc":"2.0"})");
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":3,"method":"fail/other"})"),
              R"({"error":{"code":-32603,"message":"Internal error"},"id":3,"jsonrpc":"2.0"})");
    // A handler reading a missing member is a failure of that request only.
    EXPECT_EQ(json::parse(answer(R"({"jsonrpc":"2.0","id":4,"method":"text","params":{}})"))["error"]["code"], -32603);
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":5,"method":"ping"})"), R"({"id":5,"jsonrpc":"2.0","result":{}})");
}

TEST_F(ServerTest, OutputIsOneRawUtf8LineWithSlashesKeptAndBadBytesReplaced) {
    const json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "text"}, {"params", {{"text", "a/b\nc \"q\" é — ✓"}}}};
    EXPECT_EQ(answer(request.dump()), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"text\":\"a/b\\nc \\\"q\\\" é — ✓\"}}");

    // Text from outside (a store, a file) may hold bytes that are not UTF-8: never a throw.
    Server raw({"raw", "1"}, std::nullopt, json::object());
    raw.registerHandler("bytes", [](const json&) { return json{{"text", std::string("ok\xff\xfe!")}}; });
    EXPECT_EQ(*raw.handleLine(R"({"jsonrpc":"2.0","id":1,"method":"bytes"})"),
              "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"text\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD!\"}}");
}

TEST_F(ServerTest, AbsurdlyDeepNestingIsRefusedAsAParseError) {
    const auto nested = [](int depth) {
        return R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"x":)" + std::string(depth, '[') + std::string(depth, ']') +
               "}}";
    };
    EXPECT_EQ(json::parse(answer(nested(400)))["result"]["params"]["x"].size(), 1u);
    EXPECT_EQ(answer(nested(100000)),
              R"({"error":{"code":-32700,"message":"Parse error: Invalid JSON"},"id":null,"jsonrpc":"2.0"})");
    // Brackets inside texts are not nesting.
    const std::string brackets =
        R"({"jsonrpc":"2.0","id":2,"method":"echo","params":{"x":")" + std::string(100000, '[') + R"(\"{"}})";
    EXPECT_EQ(json::parse(answer(brackets))["result"]["params"]["x"].get<std::string>().size(), 100002u);
}

TEST_F(ServerTest, BuiltInMethodsCannotBeReplaced) {
    EXPECT_THROW(server.registerHandler("initialize", [](const json&) { return json::object(); }), std::logic_error);
    EXPECT_THROW(server.registerHandler("ping", [](const json&) { return json::object(); }), std::logic_error);
}

} // namespace
} // namespace tolvo::mcp
