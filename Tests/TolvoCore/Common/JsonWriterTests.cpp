#include <gtest/gtest.h>

#include "TolvoCore/Common/JsonWriter.hpp"

using nlohmann::json;
using tolvo::JsonSlashes;

namespace {
std::string prettyPrintedJson(const json& value) { return tolvo::prettyPrintedJson(value, JsonSlashes::escaped); }
} // namespace

TEST(JsonWriter, WritesTheConfigurationFilesLayout) {
    const json value = json::parse(R"({
        "zeta": {"b": [1, -2, 18446744073709551615, 1.5, 2.0, 1e-7], "a": {}},
        "Alpha": "C:/path/to\\file \"quoted\"\n\u0001tab\t",
        "mcpServers": {"tolvo": {"command": "/usr/bin/tolvo-mcp", "args": []}},
        "flags": [true, false, null, "grüße"]
    })");
    const std::string expected = "{\n"
                                 "  \"Alpha\" : \"C:\\/path\\/to\\\\file \\\"quoted\\\"\\n\\u0001tab\\t\",\n"
                                 "  \"flags\" : [\n"
                                 "    true,\n"
                                 "    false,\n"
                                 "    null,\n"
                                 "    \"grüße\"\n"
                                 "  ],\n"
                                 "  \"mcpServers\" : {\n"
                                 "    \"tolvo\" : {\n"
                                 "      \"args\" : [\n"
                                 "\n"
                                 "      ],\n"
                                 "      \"command\" : \"\\/usr\\/bin\\/tolvo-mcp\"\n"
                                 "    }\n"
                                 "  },\n"
                                 "  \"zeta\" : {\n"
                                 "    \"a\" : {\n"
                                 "\n"
                                 "    },\n"
                                 "    \"b\" : [\n"
                                 "      1,\n"
                                 "      -2,\n"
                                 "      18446744073709551615,\n"
                                 "      1.5,\n"
                                 "      2,\n"
                                 "      1e-07\n"
                                 "    ]\n"
                                 "  }\n"
                                 "}";
    EXPECT_EQ(prettyPrintedJson(value), expected);
    EXPECT_EQ(json::parse(prettyPrintedJson(value)), value) << "reads back to the same values";
}

TEST(JsonWriter, EmptyTopLevelContainersAndInvalidText) {
    EXPECT_EQ(prettyPrintedJson(json::object()), "{\n\n}");
    EXPECT_EQ(prettyPrintedJson(json::array()), "[\n\n]");
    EXPECT_THROW(prettyPrintedJson(json{{"command", std::string("/bad\xff")}}), json::exception);
}

TEST(JsonWriter, TextsAreEscapedExactlyAsTheLibraryEscapesThemWithSlashesTheOnlyChoice) {
    // Every byte a text may hold below 0x80, plus UTF-8 letters: the protocol's lines (written by the
    // library) and our files must never disagree.
    std::string every;
    for (int c = 1; c < 0x80; ++c) every += static_cast<char>(c);
    for (const std::string& text : {every, std::string("grüße 🚀 \u2028"), std::string(), std::string("a\0b", 3)}) {
        std::string asIs;
        tolvo::appendJsonString(asIs, text, JsonSlashes::asIs);
        EXPECT_EQ(asIs, json(text).dump()) << json(text).dump();
        std::string escaped;
        tolvo::appendJsonString(escaped, text, JsonSlashes::escaped);
        std::string expected;
        for (const char c : json(text).dump()) {
            if (c == '/') expected += '\\';
            expected += c;
        }
        EXPECT_EQ(escaped, expected);
        EXPECT_EQ(json::parse(escaped), text) << "reads back";
    }
    std::string out;
    EXPECT_THROW(tolvo::appendJsonString(out, "bad\xC3", JsonSlashes::asIs), json::exception);
}

TEST(JsonWriter, AnObjectOfTextsKeepsTheGivenOrderInTheSameLayout) {
    const tolvo::JsonTextMembers members{{"b/c", "https://x/y"}, {"a", "1"}};
    EXPECT_EQ(tolvo::prettyPrintedJson(members, JsonSlashes::asIs), "{\n  \"b/c\" : \"https://x/y\",\n  \"a\" : \"1\"\n}");
    EXPECT_EQ(tolvo::prettyPrintedJson(tolvo::JsonTextMembers{}, JsonSlashes::asIs),
              tolvo::prettyPrintedJson(json::object(), JsonSlashes::asIs));
    EXPECT_EQ(tolvo::prettyPrintedJson(json{{"k", "a/b"}}, JsonSlashes::asIs), "{\n  \"k\" : \"a/b\"\n}");
}
