/*
 * Tests the env text parser under its two policies, the import tool and the paste sheet. It covers
 * format detection, .env and YAML lines, escapes, quoted values over several lines, YAML block
 * values, JSON members and numbers, and secret flagging by key. It also checks skipping of the
 * system's placeholders, a leading byte-order mark, and very long or deeply nested input. Each
 * test passes text to parse, detectFormat or a single-format reader and compares the resulting
 * entries of key, value and secret flag. The two parsers are built once at namespace scope and
 * shared, read-only, by every test.
 */
#include "TolvoCore/Services/EnvTextParser.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tolvo {

// Lets gtest print an entry in failure messages as its quoted key and value, with "secret" added
// when the flag is set.
void PrintTo(const EnvTextEntry& e, std::ostream* os) {
    *os << "{" << testing::PrintToString(e.key) << ", " << testing::PrintToString(e.value) << (e.isSecret ? ", secret}" : "}");
}

namespace {

using Entries = std::vector<EnvTextEntry>;

// Constant parsers shared by all tests; every test calls only const members on them.
const EnvTextParser importTool(EnvTextPolicy::importTool());
const EnvTextParser pasteSheet(EnvTextPolicy::pasteSheet());

// The format each policy is expected to detect for one text.
struct DetectionCase {
    const char* name;
    std::string text;
    EnvTextFormat importTool;
    EnvTextFormat pasteSheet;
};

TEST(EnvTextParserTest, DetectsTheFormatByEachPolicy) {
    using F = EnvTextFormat;
    const std::vector<DetectionCase> cases{
        {"empty", "", F::yaml, F::unknown},
        {"blanks and line breaks", " \n\t\r\n ", F::yaml, F::unknown},
        {"empty braces", "  {}\n", F::json, F::json},
        {"broken JSON in braces", "{ not json }", F::json, F::json},
        {"JSON array", "[1, 2]", F::yaml, F::unknown},
        {"comments only", "# A=1\n  # B: 2", F::yaml, F::unknown},
        {"prose", "hello world", F::yaml, F::unknown},
        {"one .env line among YAML lines", "A: 1\nB=2\nC: 3", F::dotenv, F::yaml},
        {"a tie", "A=1\nB: 2", F::dotenv, F::yaml},
        {"more .env lines", "A=1\nB=2\nC: 3", F::dotenv, F::dotenv},
        {"export prefix", "export FOO=1", F::dotenv, F::dotenv},
        {"blank before the sign", "FOO = bar", F::yaml, F::unknown},
        {"YAML only", "a: 1\nb: x", F::yaml, F::yaml},
        {"YAML with quoted names", "\"TRUE\": 1\n'no': x", F::yaml, F::yaml},
        {"quoted names outnumber a .env line", "A=1\n\"ON\": 1\n\"OFF\": 2", F::dotenv, F::yaml},
        {"byte-order mark before JSON", "\xEF\xBB\xBF{\"A\": 1}", F::json, F::json},
        {"byte-order mark before .env",
         "\xEF\xBB\xBF"
         "A=1",
         F::dotenv, F::dotenv},
    };
    // The case name goes into the message, since one loop runs every case.
    for (const auto& c : cases) {
        EXPECT_EQ(importTool.detectFormat(c.text), c.importTool) << c.name;
        EXPECT_EQ(pasteSheet.detectFormat(c.text), c.pasteSheet) << c.name;
    }
}

struct ParseCase {
    const char* name;
    std::string text;
    Entries expected;
};

// Runs each case through the given parser and reports the case's name on a mismatch.
void expectParses(const EnvTextParser& parser, const std::vector<ParseCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(parser.parse(c.text), c.expected) << c.name;
}

// The third field is the secret flag. It comes from the key's name, not from quoting: KEY and
// token contain keywords, so both are true. A line the reader cannot take, such as a name starting
// with a digit, a quoted number or an empty value after a colon, gives no entry.
TEST(EnvTextParserTest, ReadsSingleLines) {
    expectParses(importTool, {
                                 {"single quotes", "FOO='bar'", {{"FOO", "bar", false}}},
                                 {"single quotes unescape nothing", R"(FOO='it\'s')", {{"FOO", R"(it\'s)", false}}},
                                 {"blank before the sign", "FOO = bar", {}},
                                 {"export glued to the name", "exportFOO=1", {{"exportFOO", "1", false}}},
                                 {"export and several blanks", "export \t FOO=1", {{"FOO", "1", false}}},
                                 {"export without a sign", "export FOO", {}},
                                 {"name starting with a digit", "1ABC=x", {}},
                                 {"dotted name", "app.name=x", {}},
                                 {"dashed name", "APP-NAME=x", {}},
                                 {"YAML single quotes", "KEY: 'a b'", {{"KEY", "a b", true}}},
                                 {"YAML without a blank", "token:abc", {{"token", "abc", true}}},
                                 {"YAML value with colons", "TIME: 12:30:00", {{"TIME", "12:30:00", false}}},
                                 {"YAML key without a value", "EMPTY:", {}},
                                 // A name between quotes is read as the name: the exporter quotes
                                 // the names YAML readers would take for a boolean or a null.
                                 {"YAML double-quoted name", "\"TRUE\": yes", {{"TRUE", "yes", false}}},
                                 {"YAML single-quoted name", "'null':  \"x y\"", {{"null", "x y", false}}},
                                 {"YAML quoted name without a blank", "\"ON\":1", {{"ON", "1", false}}},
                                 {"YAML quoted name without a value", "\"ON\":", {}},
                                 {"YAML mismatched quotes", "\"ON': 1", {}},
                                 {"YAML unclosed quote", "\"ON: 1", {}},
                                 {"YAML quoted text that is no name", "\"A B\": 1", {}},
                                 {"YAML quoted number", "\"1\": 1", {}},
                                 {"YAML quoted empty key", "\"\": 1", {}},
                                 {"YAML blank inside the quotes", "\" ON\": 1", {}},
                                 {"YAML blank before the colon", "\"ON\" : 1", {}},
                                 {"empty .env value", "KEY=", {{"KEY", "", true}}},
                                 {"further signs stay", "URL=a=b", {{"URL", "a=b", false}}},
                                 {"inline comment stays", "PORT=80 # web", {{"PORT", "80 # web", false}}},
                                 {"blank after the sign stays", "PORT= \"80\"", {{"PORT", " \"80\"", false}}},
                                 {"empty double quotes", "A=\"\"", {{"A", "", false}}},
                                 {"lone double quote", "A=\"", {{"A", "\"", false}}},
                                 {"mismatched quotes", "A=\"x'", {{"A", "\"x'", false}}},
                                 {"Unicode blanks around the line",
                                  "\xC2\xA0"
                                  "A=1\xE3\x80\x80",
                                  {{"A", "1", false}}},
                             });
}

// Comment lines and blank lines give nothing, CR LF ends a line, and a repeated key gives one
// entry per line in order rather than one merged entry.
TEST(EnvTextParserTest, ReadsLinesCommentsAndRepeats) {
    // The escaped quote inside double quotes is decoded, so API_KEY's value is a, quote, b.
    const std::string dotEnv = "# header\n\n   # indented comment\nexport API_KEY=\"a\\\"b\"\r\nHOST=x\r\nHOST=y\r\n";
    const Entries expected{{"API_KEY", "a\"b", true}, {"HOST", "x", false}, {"HOST", "y", false}};
    EXPECT_EQ(importTool.parse(dotEnv), expected);
    EXPECT_EQ(pasteSheet.parse(dotEnv), expected);

    // The same holds for YAML lines, read by either policy.
    const std::string yaml = "# header\r\n\r\n   # indented comment\r\nHOST: x\r\n  # nested comment\r\nPORT: 80\r\n";
    const Entries expectedYAML{{"HOST", "x", false}, {"PORT", "80", false}};
    EXPECT_EQ(importTool.parse(yaml), expectedYAML);
    EXPECT_EQ(pasteSheet.parse(yaml), expectedYAML);

    // Every line break separates: CR alone, NEL, LS and PS too.
    EXPECT_EQ(importTool
                  .parse("A=1\rB=2\xC2\x85"
                         "C=3\xE2\x80\xA8"
                         "D=4\xE2\x80\xA9"
                         "E=5")
                  .size(),
              5u);

    // A single .env line makes the text .env for the import tool; its YAML lines then give nothing.
    EXPECT_EQ(importTool.parse("A=1\nb: 2\nc: 3"), (Entries{{"A", "1", false}}));
    // For the paste sheet one .env line loses to two YAML lines, so the .env line is dropped and
    // both YAML lines are read.
    EXPECT_EQ(pasteSheet.parse("A=1\nb: 2\nc: 3"), (Entries{{"b", "2", false}, {"c", "3", false}}));

    // Indentation means nothing: a nested map gives its leaves, the parent nothing.
    EXPECT_EQ(importTool.parse("database:\n  host: localhost\n  port: 5432\n- item: 1\n---\n"),
              (Entries{{"host", "localhost", false}, {"port", "5432", false}}));
}

// Only these four escapes are decoded in .env, so \t keeps its backslash.
TEST(EnvTextParserTest, DecodesEscapesInsideDoubleQuotes) {
    // .env: \n, \r, \" and \\ are decoded, any other backslash stays.
    EXPECT_EQ(importTool.parseDotEnv(R"(A="l1\nl2\rl3\"q\"\t")"), (Entries{{"A", "l1\nl2\rl3\"q\"\\t", false}}));
    // The escaped backslash is consumed first, so the n after it stays a plain letter.
    EXPECT_EQ(importTool.parseDotEnv(R"(A="x\\ny")"), (Entries{{"A", "x\\ny", false}}));
    // YAML also decodes \\, so a literal backslash-n survives the round trip.
    EXPECT_EQ(importTool.parseYAML(R"(A: "x\\ny\nz")"), (Entries{{"A", "x\\ny\nz", false}}));
    // Single quotes and bare values keep backslashes.
    EXPECT_EQ(importTool.parseDotEnv(R"(A='x\ny')"
                                     "\n"
                                     R"(B=x\ny)"),
              (Entries{{"A", R"(x\ny)", false}, {"B", R"(x\ny)", false}}));
    // A backslash before the closing quote is kept, and the quote still ends the value.
    EXPECT_EQ(EnvTextParser::unquote(R"("trailing\")", EnvTextFormat::dotenv), "trailing\\");
}

// A double-quoted value may run over several lines. If it is never closed, or has text after the
// closing quote, only its first line is kept as the raw value with its quote, and the following
// lines are read on their own.
TEST(EnvTextParserTest, ReadsDoubleQuotedDotEnvValuesOverSeveralLines) {
    // The trailing blanks inside the value and the empty line are kept; CR LF inside the quotes is
    // read as LF.
    const std::string expectedCertificate = "-----BEGIN-----\nline two  \n\n-----END-----";
    const Entries expected{{"CERT", expectedCertificate, false}, {"NEXT", "1", false}};
    expectParses(importTool,
                 {
                     {"LF", "CERT=\"-----BEGIN-----\nline two  \n\n-----END-----\"\nNEXT=1", expected},
                     {"CR LF", "CERT=\"-----BEGIN-----\r\nline two  \r\n\r\n-----END-----\"  \r\nNEXT=1\r\n", expected},
                     {"escapes inside", "A=\"x\\\" y\nz\\n\"", {{"A", "x\" y\nz\n", false}}},
                     {"quotes at both ends make a one-line value", "A=\"x\\\"\nB=1", {{"A", "x\\", false}, {"B", "1", false}}},
                     {"opening quote alone", "A=\"\nline\n\"", {{"A", "\nline\n", false}}},
                     {"never closed", "A=\"abc\nNEXT=1", {{"A", "\"abc", false}, {"NEXT", "1", false}}},
                     {"closed with text after it", "A=\"abc\nxyz\" tail\nNEXT=1", {{"A", "\"abc", false}, {"NEXT", "1", false}}},
                     {"closed on its own line with a comment",
                      "A=\"abc\" # note\nB=\"x\"",
                      {{"A", "\"abc\" # note", false}, {"B", "x", false}}},
                 });
    // The paste sheet reads .env the same way.
    EXPECT_EQ(pasteSheet.parseDotEnv("CERT=\"-----BEGIN-----\nline two  \n\n-----END-----\"\nNEXT=1"), expected);
}

// Single quotes may also span lines, and CR LF inside them becomes LF. The same fallbacks apply:
// an unclosed quote or text after the close keeps only the first line with its quote.
TEST(EnvTextParserTest, ReadsQuotedDotEnvValuesAsTheExporterWritesThem) {
    expectParses(importTool,
                 {
                     {"single quotes over several lines",
                      "A='{\n  \"a\": 1\n}'\nB=2",
                      {{"A", "{\n  \"a\": 1\n}", false}, {"B", "2", false}}},
                     {"single quotes, CR LF", "A='x\r\ny'  \r\nB=2", {{"A", "x\ny", false}, {"B", "2", false}}},
                     {"single quotes never closed", "A='x\nB=2", {{"A", "'x", false}, {"B", "2", false}}},
                     {"single quotes with text after the close", "A='x\ny' z\nB=2", {{"A", "'x", false}, {"B", "2", false}}},
                     // Line breaks that are not LF or CR stay in a quoted value as they are.
                     {"LS inside double quotes",
                      "A=\"a\xE2\x80\xA8"
                      "b: c\"\nB=2",
                      {{"A",
                        "a\xE2\x80\xA8"
                        "b: c",
                        false},
                       {"B", "2", false}}},
                     {"VT, FF and NEL inside single quotes",
                      "A='a\x0B"
                      "b\x0C"
                      "c\xC2\x85'",
                      {{"A",
                        "a\x0B"
                        "b\x0C"
                        "c\xC2\x85",
                        false}}},
                     // An escaped backslash before the closing quote does not escape it.
                     {"backslash before the close",
                      "A=\"x\xE2\x80\xA8\\\\\"\n#\"\nB=2",
                      {{"A", "x\xE2\x80\xA8\\", false}, {"B", "2", false}}},
                     {"escaped quote then break", "A=\"x\\\"\xE2\x80\xA8y\"", {{"A", "x\"\xE2\x80\xA8y", false}}},
                     // A line whose quotes close on it is a value of its own, as before.
                     {"closed on its line before a separator",
                      "A=\"a\"\xE2\x80\xA8"
                      "B=\"b\"",
                      {{"A", "a", false}, {"B", "b", false}}},
                 });
    // The lines of a quoted value do not count as lines of their own when the paste sheet guesses.
    EXPECT_EQ(pasteSheet.detectFormat("A='x\nb: 1\nc: 2\nd: 3'"), EnvTextFormat::dotenv);
    // The value's own lines count as part of that one .env entry, so the whole text is a single
    // value.
    EXPECT_EQ(pasteSheet.parse("A='x\nb: 1\nc: 2\nd: 3'"), (Entries{{"A", "x\nb: 1\nc: 2\nd: 3", false}}));
    // Without a closing quote, the following lines count as YAML, two against one, and the text is
    // taken as YAML.
    EXPECT_EQ(pasteSheet.detectFormat("A='x\nb: 1\nc: 2"), EnvTextFormat::yaml);
}

TEST(EnvTextParserTest, DecodesEveryYAMLEscape) {
    const std::vector<std::pair<std::string, std::string>> table{
        {R"(\0\a\b\t\	\n\v\f\r\e\ \"\/\\)", std::string("\0\a\b\t\t\n\v\f\r\x1B \"/\\", 14)},
        {R"(\N\_\L\P)", "\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9"},
        {R"(\x41\x7f\xE9)", "A\x7F\xC3\xA9"},
        {R"(\u00e9\uFEFF\U0001F600)", "\xC3\xA9\xEF\xBB\xBF\xF0\x9F\x98\x80"},
        // Not escapes YAML has, or incomplete: the backslash stays.
        {R"(\x4\u12\uD800\U00110000\q\)", R"(\x4\u12\uD800\U00110000\q\)"},
        {R"(C:\dir)", R"(C:\dir)"},
    };
    // Each raw escape is wrapped in double quotes after a key, since YAML decodes escapes only
    // inside double quotes.
    for (const auto& [raw, value] : table)
        EXPECT_EQ(importTool.parseYAML("A: \"" + raw + "\""), (Entries{{"A", value, false}})) << raw;
    // Bare and single-quoted YAML values keep every backslash.
    EXPECT_EQ(importTool.parseYAML(R"(A: a\tb)"
                                   "\n"
                                   R"(B: 'a\tb')"),
              (Entries{{"A", R"(a\tb)", false}, {"B", R"(a\tb)", false}}));
}

// Literal blocks keep indentation beyond the first line's and end with one line break by default.
// Strip removes the final break and keep retains every trailing break. Folded blocks join lines
// with a blank, turn an empty line into a break and keep more-indented lines as they are. An
// indentation indicator of 2 fixes the indent, so "    x" keeps two blanks.
TEST(EnvTextParserTest, ReadsYAMLBlockValues) {
    expectParses(
        importTool,
        {
            {"literal",
             "script: |\n  echo one\n    indented\n\n  echo two\nafter: x\n",
             {{"script", "echo one\n  indented\n\necho two\n", false}, {"after", "x", false}}},
            {"literal, strip", "A: |-\n  x\n  y\n\nB: 1", {{"A", "x\ny", false}, {"B", "1", false}}},
            {"literal, keep", "A: |+\n  x\n\n\nB: 1", {{"A", "x\n\n\n", false}, {"B", "1", false}}},
            {"folded", "A: >\n  one\n  two\n\n  three\n    deeper\n  four\n", {{"A", "one two\nthree\n  deeper\nfour\n", false}}},
            {"folded, strip, with a comment", "A: >- # note\n  one\n  two\n", {{"A", "one two", false}}},
            {"nested, CR LF",
             "app:\r\n  desc: |\r\n    hi\r\n    there\r\n  port: 80\r\n",
             {{"desc", "hi\nthere\n", false}, {"port", "80", false}}},
            {"ends without a line break", "A: |\n  x", {{"A", "x", false}}},
            {"empty block", "A: |\nB: 1", {{"A", "", false}, {"B", "1", false}}},
            {"indentation indicator", "A: |2\n    x\n  y\n", {{"A", "  x\ny\n", false}}},
            {"comment-like lines are content", "A: |\n  # not a comment\n  B: 2\n", {{"A", "# not a comment\nB: 2\n", false}}},
            {"not a block header", "A: |x\nB: > y", {{"A", "|x", false}, {"B", "> y", false}}},
        });
}

// Nested objects, arrays and nulls give no entry. Booleans become 1 and 0 for the import tool and
// true and false for the paste sheet. Entries come sorted by key.
TEST(EnvTextParserTest, ReadsJSONByEachPolicy) {
    const std::string json = R"({"B": 1, "A": "x", "C": true, "D": null, "E": {"F": 1}, "G": [1], "H": false})";
    // B was written first but A comes first in the result, because JSON entries are sorted by key.
    EXPECT_EQ(importTool.parse(json), (Entries{{"A", "x", false}, {"B", "1", false}, {"C", "1", false}, {"H", "0", false}}));
    EXPECT_EQ(pasteSheet.parse(json),
              (Entries{{"A", "x", false}, {"B", "1", false}, {"C", "true", false}, {"H", "false", false}}));

    // Upper case before "_" before lower case; any member name is a key.
    EXPECT_EQ(importTool.parse(R"({"b": "1", "_x": "2", "A": "3", "a b.c": "4", "": "5"})"),
              (Entries{{"", "5", false}, {"A", "3", false}, {"_x", "2", false}, {"a b.c", "4", false}, {"b", "1", false}}));

    // A decomposed "e" + acute sorts after "f" once composed, before it when compared as written.
    const std::string decomposed = "e\xCC\x81x";
    const std::string keys = "{\"f\": \"1\", \"" + decomposed + "\": \"2\"}";
    // The import tool compares keys in their composed form, where é sorts after f. The paste sheet
    // compares the bytes as written, where e sorts before f.
    EXPECT_EQ(importTool.parse(keys), (Entries{{"f", "1", false}, {decomposed, "2", false}}));
    EXPECT_EQ(pasteSheet.parse(keys), (Entries{{decomposed, "2", false}, {"f", "1", false}}));

    // Strings stay as written: quotes, blanks and escapes are the JSON reader's business.
    EXPECT_EQ(importTool.parse(R"({"Q": " 'x' \"y\"\n"})"), (Entries{{"Q", " 'x' \"y\"\n", false}}));
}

// A whole-valued number loses its fraction, so 2.0 gives 2 and -0.0 gives 0. Integers up to the
// largest unsigned 64-bit value keep every digit, and 1e20 is written out in full.
TEST(EnvTextParserTest, WritesJSONNumbersAsText) {
    const auto value = [](const std::string& number) {
        const auto entries = importTool.parseJSON("{\"N\": " + number + "}");
        return entries.size() == 1 ? entries[0].value : "<none>";
    };
    EXPECT_EQ(value("42"), "42");
    EXPECT_EQ(value("-7"), "-7");
    EXPECT_EQ(value("1.5"), "1.5");
    EXPECT_EQ(value("2.0"), "2");
    EXPECT_EQ(value("-0.0"), "0");
    EXPECT_EQ(value("18446744073709551615"), "18446744073709551615");
    EXPECT_EQ(value("1e20"), "100000000000000000000");
    EXPECT_EQ(value("0.1"), "0.1");
}

TEST(EnvTextParserTest, GivesNothingForUnreadableJSON) {
    // An empty object, broken syntax, a trailing comma, a top-level array or bare string, and a
    // string that is not UTF-8 all give no entries under either policy.
    for (const std::string text : {"{}", "{ not json }", "{\"A\": 1,}", "[{\"A\": 1}]", "{\"A\": \"\xFF\"}", "\"x\""}) {
        EXPECT_TRUE(importTool.parse(text).empty()) << text;
        EXPECT_TRUE(pasteSheet.parse(text).empty()) << text;
    }
    // Deep nesting inside one member neither crashes nor hides the others.
    std::string objects;
    // 100000 nested objects inside member A; A is dropped while B is still read.
    for (int i = 0; i < 100000; ++i) objects += "{\"a\": ";
    objects += "1" + std::string(100000, '}');
    // 100000 nested arrays, checked the same way.
    const std::string arrays = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& deep : {arrays, objects})
        EXPECT_EQ(importTool.parse("{\"B\": \"x\", \"A\": " + deep + "}"), (Entries{{"B", "x", false}}));
}

TEST(EnvTextParserTest, FlagsSecretsByKeyword) {
    struct Case {
        std::string key;
        bool secret;
    };
    // Keys match case-insensitively and as parts of a word, so MONKEY and AUTHOR count while
    // DATABASE_URL does not.
    const std::vector<Case> cases{
        {"Password", true},
        {"GITHUB_TOKEN", true},
        {"PRIVATE_URL", true},
        {"MONKEY", true},
        {"AUTHOR", true},
        {"db_password", true},
        {"aws_credentials", true},
        {"MY_SECRET", true},
        {"\xE2\x84\xAA"
         "EY",
         true}, // KELVIN SIGN lower-cases to "k"
        {"DEBUG", false},
        {"PORT", false},
        {"DATABASE_URL", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSecretKey(c.key), c.secret) << c.key;
    // JSON entries get the same secret flag from their key.
    EXPECT_TRUE(importTool.parse(R"({"api_key": "1"})").at(0).isSecret);
}

TEST(EnvTextParserTest, SkipsTheSystemsOwnPlaceholders) {
    // A value that is exactly a placeholder is skipped, even when quoted. Extra text, as in
    // "[SECRET] x", or a different case, as in "[secured]", keeps the value.
    expectParses(
        importTool,
        {
            {".env",
             "A=[SECURED]\nB=\"[REDACTED]\"\nC=[SECRET] x\nD=[KEYCHAIN_ERROR]\nE=[ERROR]\nF=[NO_VALUE_STORED]\nG=[secured]",
             {{"C", "[SECRET] x", false}, {"G", "[secured]", false}}},
            {"YAML", "A: '[REDACTED]'\nB: ok", {{"B", "ok", false}}},
            {"JSON", R"({"A": "[REDACTED]", "B": "ok"})", {{"B", "ok", false}}},
        });
}

// The mark is removed before detection in every format, so the first key does not start with its
// bytes.
TEST(EnvTextParserTest, IgnoresALeadingByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(importTool.parse(bom + "FOO=1\n"), (Entries{{"FOO", "1", false}}));
    EXPECT_EQ(pasteSheet.parse(bom + "foo: 1\n"), (Entries{{"foo", "1", false}}));
    EXPECT_EQ(importTool.parse(bom + R"({"A": "1"})"), (Entries{{"A", "1", false}}));
}

TEST(EnvTextParserTest, ReadsAVeryLongLine) {
    const std::string value(4'000'000, 'x');
    // A quoted value of four million characters is read whole, and the next line is still read.
    const auto entries = importTool.parse("LONG=\"" + value + "\"\nSHORT=1");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, value);
    // A line of nothing but signs has no name before its first sign, so it gives no entry.
    EXPECT_TRUE(importTool.parse(std::string(4'000'000, '=')).empty());
}

} // namespace
} // namespace tolvo
