/*
 * Tests the readers of tool arguments and the JSON of a tool result. Required text is taken
 * exactly as sent, and any other kind of value counts as missing; optional text is text or
 * nothing; a flag is true only for the boolean true or the text "true" in any letter case. Call
 * arguments may be absent or null but must otherwise be an object, and isError appears only on
 * failures.
 */
#include <string>

#include <gtest/gtest.h>

#include "MCP/MCPError.hpp"
#include "tolvomcp/ToolArguments.hpp"
#include "tolvomcp/ToolResult.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

ToolArguments arguments(json object) { return ToolArguments(std::move(object)); }

// Returns the detail of the invalid-params MCPError that requireString throws, or "accepted" when
// it returns a value.
std::string missingDetail(const ToolArguments& args, std::string_view key) {
    try {
        requireString(args, key);
    } catch (const mcp::MCPError& error) {
        EXPECT_EQ(error.code(), mcp::MCPErrorCode::invalidParams);
        return error.detail().value_or("");
    }
    return "accepted";
}

TEST(ToolArgumentsTest, RequiredTextIsTakenAsSentAndAnythingElseIsMissing) {
    // Spaces are not trimmed, and empty text is accepted.
    EXPECT_EQ(requireString(arguments({{"name", "  My App "}}), "name"), "  My App ");
    EXPECT_EQ(requireString(arguments({{"name", ""}}), "name"), "");

    EXPECT_EQ(missingDetail(ToolArguments(), "name"), "Missing required parameter: name");
    // A value of any other kind reports the same detail as an absent key.
    for (const json& value : {json(42), json(true), json(nullptr), json::array({"x"}), json{{"x", "y"}}, json(1.5)}) {
        EXPECT_EQ(missingDetail(arguments({{"name", value}}), "name"), "Missing required parameter: name") << value;
    }
    // Keys match by exact letter case.
    EXPECT_EQ(missingDetail(arguments({{"Name", "x"}}), "name"), "Missing required parameter: name");
}

TEST(ToolArgumentsTest, OptionalTextIsTextOrNothing) {
    EXPECT_EQ(optionalString(arguments({{"icon", "star"}}), "icon"), "star");
    EXPECT_EQ(optionalString(arguments({{"icon", ""}}), "icon"), "");
    EXPECT_EQ(optionalString(arguments({{"icon", 3}}), "icon"), std::nullopt);
    EXPECT_EQ(optionalString(arguments({{"icon", nullptr}}), "icon"), std::nullopt);
    EXPECT_EQ(optionalString(ToolArguments(), "icon"), std::nullopt);
}

TEST(ToolArgumentsTest, FlagsReadBooleansAndTheTextTrueInAnyCase) {
    struct Case {
        json value;
        bool expected;
    };
    // Only "true" in any letter case counts; surrounding spaces, other words, numbers, null and
    // containers all read false.
    const Case cases[] = {
        {true, true},
        {false, false},
        {"true", true},
        {"TRUE", true},
        {"True", true},
        {"tRuE", true},
        {" true", false},
        {"true ", false},
        {"yes", false},
        {"1", false},
        {"false", false},
        {"", false},
        {1, false},
        {0, false},
        {nullptr, false},
        {json::array({true}), false},
        {json{{"v", true}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(readFlag(arguments({{"secret", c.value}}), "secret"), c.expected) << c.value;
    EXPECT_FALSE(readFlag(ToolArguments(), "secret"));
}

TEST(ToolArgumentsTest, CallArgumentsMustBeAnObjectWhenPresent) {
    EXPECT_TRUE(ToolArguments::fromCallParams(json{{"name", "t"}}).empty());
    // Null arguments count as absent and give empty arguments.
    EXPECT_TRUE(ToolArguments::fromCallParams(json{{"name", "t"}, {"arguments", nullptr}}).empty());
    EXPECT_EQ(requireString(ToolArguments::fromCallParams(json{{"arguments", {{"key", "K"}}}}), "key"), "K");
    // Arguments of any kind other than an object or null throw MCPError.
    EXPECT_THROW(ToolArguments::fromCallParams(json{{"arguments", json::array({"K"})}}), mcp::MCPError);
    EXPECT_THROW(ToolArguments::fromCallParams(json{{"arguments", "key=K"}}), mcp::MCPError);
}

TEST(ToolResultTest, TheErrorFlagIsSentOnlyWhenTrue) {
    EXPECT_EQ(ToolResult::success("Done\nsecond line").toJson(),
              (json{{"content", json::array({{{"type", "text"}, {"text", "Done\nsecond line"}}})}}));
    EXPECT_EQ(ToolResult::failure("Project 'x' not found.").toJson(),
              (json{{"content", json::array({{{"type", "text"}, {"text", "Project 'x' not found."}}})}, {"isError", true}}));
}

} // namespace
} // namespace tolvo::server
