/*
 * Checks prettyPrintedJson against one exact expected text, built from a value that covers
 * nesting, escapes, large and fractional numbers and non-ASCII text. It then checks empty
 * top-level containers and a string that is not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "Tolvo/PrettyPrintedJson.hpp"

using nlohmann::json;
using tolvo::app::prettyPrintedJson;

TEST(PrettyPrintedJson, WritesTheConfigurationFilesLayout) {
    // Keys arrive unsorted and in mixed case; the expected text lists them in byte order, with
    // uppercase "Alpha" first.
    const json value = json::parse(R"({
        "zeta": {"b": [1, -2, 18446744073709551615, 1.5, 2.0, 1e-7], "a": {}},
        "Alpha": "C:/path/to\\file \"quoted\"\n\u0001tab\t",
        "mcpServers": {"tolvo": {"command": "/usr/bin/tolvo-mcp", "args": []}},
        "flags": [true, false, null, "grüße"]
    })");
    // The expected text uses a two-space indent and " : " between key and value, escapes forward
    // slashes, and splits empty containers over a blank line. It writes 2.0 as 2 and 1e-7 as
    // 1e-07.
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
    // Parsing the output back must give an equal value, so the escaping loses nothing.
    EXPECT_EQ(json::parse(prettyPrintedJson(value)), value) << "reads back to the same values";
}

TEST(PrettyPrintedJson, EmptyTopLevelContainersAndInvalidText) {
    EXPECT_EQ(prettyPrintedJson(json::object()), "{\n\n}");
    EXPECT_EQ(prettyPrintedJson(json::array()), "[\n\n]");
    // The byte 0xFF is not valid UTF-8, so serialization throws a json exception instead of
    // writing text.
    EXPECT_THROW(prettyPrintedJson(json{{"command", std::string("/bad\xff")}}), json::exception);
}
