/*
 * Tests the paste import's reading side: raw names of formats and resolutions, result summaries,
 * format detection, how each format is read, unquoting, where the sheet's parser and the server's
 * EnvTextParser disagree, and the split of parsed variables into clean ones and conflicts. Parsed
 * results are reduced to Pair values so a whole list compares in one EXPECT_EQ. Most tests are
 * tables of cases looped over, each streaming its text or name into the failure message so a
 * failing row can be told apart.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VariableTestSupport.hpp"
#include "TolvoCore/Services/EnvTextParser.hpp"
#include "Tolvo/Screens/Import/ImportRecords.hpp"
#include "Tolvo/Screens/Import/PasteParser.hpp"

namespace tolvo::app {
namespace {

using testing::VariableFixture;

// Keeps only key, value and secret flag; ids are left out because every parse draws fresh ones, so
// no expected list could name them.
struct Pair {
    std::string key;
    std::string value;
    bool secret;
    friend bool operator==(const Pair&, const Pair&) = default;
};

// The two overloads give the sheet's ParsedVariable and the server's EnvTextEntry the same shape,
// in the parser's order, so both can be checked against one expected list.
std::vector<Pair> pairs(const std::vector<ParsedVariable>& parsed) {
    std::vector<Pair> out;
    for (const auto& p : parsed) out.push_back({p.key, p.value, p.isSecret});
    return out;
}
std::vector<Pair> pairs(const std::vector<EnvTextEntry>& parsed) {
    std::vector<Pair> out;
    for (const auto& p : parsed) out.push_back({p.key, p.value, p.isSecret});
    return out;
}

// GoogleTest finds this PrintTo by argument-dependent lookup and uses it in failure output, e.g.
// "DB_PASSWORD=6 (secret)".
void PrintTo(const Pair& p, std::ostream* os) { *os << p.key << "=" << p.value << (p.secret ? " (secret)" : ""); }

// Raw names must match exactly, case and leading dot included, so "env", ".ENV" and "keep both"
// give nothing.
TEST(ImportRecords, RawValuesAndSummary) {
    EXPECT_EQ(rawValue(ParseFormat::dotenv), ".env");
    EXPECT_EQ(parseFormatFromRaw("YAML"), ParseFormat::yaml);
    EXPECT_EQ(parseFormatFromRaw("env"), std::nullopt) << "the leading dot belongs to the name";
    EXPECT_EQ(parseFormatFromRaw(".ENV"), std::nullopt);
    EXPECT_EQ(importResolutionFromRaw("Keep Both"), ImportResolution::keepBoth);
    EXPECT_EQ(importResolutionFromRaw("keep both"), std::nullopt);

    // The summary names only nonzero counts, in the order imported, overwritten, skipped, errors,
    // joined by ", "; all zero gives an empty string, and a count of one still reads "1 errors".
    const struct {
        std::int64_t imported, overwritten, skipped, errors;
        const char* summary;
    } cases[] = {
        {3, 0, 1, 2, "3 imported, 1 skipped, 2 errors"},
        {0, 2, 0, 0, "2 overwritten"},
        {0, 0, 0, 0, ""},
        {0, 0, 0, 1, "1 errors"},
        {1, 1, 1, 1, "1 imported, 1 overwritten, 1 skipped, 1 errors"},
    };
    for (const auto& c : cases) {
        ImportResult result;
        result.imported = c.imported;
        result.overwritten = c.overwritten;
        result.skipped = c.skipped;
        result.errors = c.errors;
        EXPECT_EQ(result.summary(), c.summary);
    }
    // Each make draws a new id, so two conflicts built from the same parsed variable still differ.
    const ParsedVariable parsed{Uuid::random(), "K", "v", false};
    EXPECT_NE(ImportConflict::make(parsed, nullptr).id, ImportConflict::make(parsed, nullptr).id);
}

// Blank text, comments only, a JSON array or prose give unknown; trimmed text opening with a brace
// is JSON even when invalid; otherwise YAML lines and .env lines are counted, e.g. two .env lines
// beat one YAML line.
TEST(PasteParser, DetectsTheFormatByItsOwnRule) {
    const struct {
        const char* text;
        ParseFormat expected;
    } cases[] = {
        {"", ParseFormat::unknown},
        {"  \n\t\n", ParseFormat::unknown},
        {"# only a comment\n# another", ParseFormat::unknown},
        {"[1, 2]", ParseFormat::unknown},
        {"just some prose", ParseFormat::unknown},
        {"  { }  ", ParseFormat::json},
        {"{oops}", ParseFormat::json},
        {"A: 1\nB=2", ParseFormat::yaml},        // a tie goes to YAML
        {"A=1\nB=2\nC: 3", ParseFormat::dotenv}, // more .env lines
        {"export A=1", ParseFormat::dotenv},
        {"parent:\n  child: x", ParseFormat::yaml}, // a line ending in a colon counts for nothing
    };
    for (const auto& c : cases) EXPECT_EQ(pasteParser::detectFormat(c.text), c.expected) << c.text;
}

// These rows pin what each format keeps: JSON nulls and nested objects are dropped, numbers and
// booleans become text, and members come out by code point, so "A" precedes "b". A .env line with
// spaces around "=" yields nothing, and single quotes keep backslashes. Placeholder values such as
// [REDACTED] are skipped, YAML maps give only their leaves, and the secret rule reads keys alone,
// matching inside words like MONKEY and AUTHOR.
TEST(PasteParser, ReadsEachFormat) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Pair> expected;
    } cases[] = {
        {"JSON members by code point, unsupported values dropped",
         R"({"b": "str", "A": 2, "c": true, "d": null, "e": {"x": 1}, "f": false})",
         {{"A", "2", false}, {"b", "str", false}, {"c", "true", false}, {"f", "false", false}}},
        {"JSON keys kept as written",
         R"({" PORT": "1", "db.password": "x"})",
         {{" PORT", "1", false}, {"db.password", "x", true}}},
        {"JSON not valid", "{oops}", {}},
        {".env forms",
         "export APP_NAME='My App'\nKEY = value\nEMPTY=\nEQ=a=b\nQ=\"say \\\"hi\\\"\"\nS='a\\b'\n# c\n",
         {{"APP_NAME", "My App", false},
          {"EMPTY", "", false},
          {"EQ", "a=b", false},
          {"Q", "say \"hi\"", false},
          {"S", "a\\b", false}}},
        {".env double-quoted value over several lines",
         "CERT=\"line 1\nline 2\"\nNEXT=1",
         {{"CERT", "line 1\nline 2", false}, {"NEXT", "1", false}}},
        {".env escapes decoded in double quotes", "A=\"x\\ny\"", {{"A", "x\ny", false}}},
        {"CR LF reads like LF", "A=1\r\nB=2\r\n", {{"A", "1", false}, {"B", "2", false}}},
        {"byte-order mark ignored",
         "\xEF\xBB\xBF"
         "A=1\nB=2",
         {{"A", "1", false}, {"B", "2", false}}},
        {"placeholders skipped",
         "A=[REDACTED]\nB=[SECURED]\nC=real\nD=[NO_VALUE_STORED]\nE=[KEYCHAIN_ERROR]",
         {{"C", "real", false}}},
        {"YAML nested map gives its leaves",
         "database:\n  host: localhost\n  port: 5432\n- item",
         {{"host", "localhost", false}, {"port", "5432", false}}},
        {"YAML literal block", "CERT: |\n  one\n  two\nNEXT: x", {{"CERT", "one\ntwo\n", false}, {"NEXT", "x", false}}},
        {"YAML folded block", "TEXT: >\n  one\n  two\nNEXT: x", {{"TEXT", "one two\n", false}, {"NEXT", "x", false}}},
        {"YAML quotes and time values",
         "KEY_A: 'a b'\nTIME: 12:30:00\nDQ: \"a\\\\b\"",
         {{"KEY_A", "a b", true}, {"TIME", "12:30:00", false}, {"DQ", "a\\b", false}}},
        {"secret rule on keys only",
         "MONKEY=1\nAUTHOR=2\nprivate_url=3\nDATABASE_URL=4\nPORT=5\nDB_PASSWORD=6",
         {{"MONKEY", "1", true},
          {"AUTHOR", "2", true},
          {"private_url", "3", true},
          {"DATABASE_URL", "4", false},
          {"PORT", "5", false},
          {"DB_PASSWORD", "6", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(pairs(pasteParser::parse(c.text).variables), c.expected) << c.name;

    // Every parse draws fresh ids.
    const auto first = pasteParser::parse("A=1");
    const auto second = pasteParser::parse("A=1");
    EXPECT_NE(first.variables.at(0).id, second.variables.at(0).id);
}

// Only a matching pair of quotes at both ends is removed: double quotes decode \", single quotes
// keep the backslash, and a lone quote, mixed quotes or a leading space leave the text as it was.
TEST(PasteParser, UnquotesOnePairOnly) {
    const struct {
        const char* raw;
        const char* expected;
    } cases[] = {
        {"\"a\\\"b\"", "a\"b"}, {"'it\\'s'", "it\\'s"}, {"\"", "\""}, {"\"a'", "\"a'"}, {" \"a\"", " \"a\""}, {"''", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pasteParser::unquote(c.raw), c.expected) << c.raw;
}

// Where the sheet's reading and the server's reading of the same text differ, each shown under both.
TEST(PasteParser, DiffersFromTheServersParserOnlyWhereItShould) {
    // The server's parser runs under the import tool's policy, the reading these cases compare
    // against.
    const EnvTextParser server(EnvTextPolicy::importTool());
    const std::string decomposed = "e\xCC\x81"; // "é" as e + combining acute
    // The sheet picks one format for the whole text and reads only its lines, while the server
    // here reads the lone .env line; booleans become 1 and 0 on the server; the sheet orders a
    // decomposed key by its bytes as written, before "f", the server after it.
    const struct {
        const char* name;
        std::string text;
        std::vector<Pair> sheet;
        std::vector<Pair> tool;
    } cases[] = {
        {"one .env line among YAML lines",
         "A: 1\nB: 2\nC: 3\nD=4",
         {{"A", "1", false}, {"B", "2", false}, {"C", "3", false}},
         {{"D", "4", false}}},
        {"a tie", "A: 1\nB=2", {{"A", "1", false}}, {{"B", "2", false}}},
        {"JSON booleans",
         R"({"ON": true, "OFF": false})",
         {{"OFF", "false", false}, {"ON", "true", false}},
         {{"OFF", "0", false}, {"ON", "1", false}}},
        {"JSON key order: as written, or canonical",
         "{\"" + decomposed + "\": \"1\", \"f\": \"2\"}",
         {{decomposed, "1", false}, {"f", "2", false}},
         {{"f", "2", false}, {decomposed, "1", false}}},
    };
    // Each row is checked under both parsers, so a change to either shows up here.
    for (const auto& c : cases) {
        EXPECT_EQ(pairs(pasteParser::parse(c.text).variables), c.sheet) << c.name;
        EXPECT_EQ(pairs(server.parse(c.text)), c.tool) << c.name;
    }
    // Text without any recognisable line: the sheet says so, the server reads it as YAML (and finds nothing).
    EXPECT_EQ(pasteParser::detectFormat("hello"), ParseFormat::unknown);
    EXPECT_EQ(server.detectFormat("hello"), EnvTextFormat::yaml);
}

// Development holds PORT, SHARED and a precomposed "café"; ONLY_PROD lives only in production. The
// store is saved before the split reads it.
TEST(FindConflicts, SplitsByTheEnvironmentsKeysAsTheStoreComparesThem) {
    VariableFixture f;
    auto project = f.addProject("Web");
    auto development = VariableFixture::environment(*project, "development");
    auto production = VariableFixture::environment(*project, "production");
    auto port = f.addVariable(project, "PORT", {development->id()});
    auto shared = f.addVariable(project, "SHARED", {development->id(), production->id()});
    f.addVariable(project, "caf\xC3\xA9", {development->id()}); // precomposed
    f.addVariable(project, "ONLY_PROD", {production->id()});
    f.context().save();

    // The JSON keys probe the store's comparison: " PORT" and "PORT\t" differ from PORT only by a
    // space or tab, "port" only by case, and the decomposed "café" only by its Unicode form.
    const auto parsed =
        pasteParser::parse("{\" PORT\": \"1\", \"NEW\": \"2\", \"SHARED\": \"3\", \"port\": \"4\", \"ONLY_PROD\": \"5\", "
                           "\"cafe\xCC\x81\": \"6\", \"PORT\\t\": \"7\"}")
            .variables;
    // Both lists keep the parse's code-point order, which fixes the indexes used below.
    const auto split = findConflicts(parsed, *development, *project);
    std::vector<std::string> clean, clashing;
    for (const auto& p : split.clean) clean.push_back(p.key);
    for (const auto& c : split.conflicts) {
        clashing.push_back(c.parsedVariable.key);
        // Every fresh conflict starts as skip, with existingVariableID matching the variable it
        // points to.
        EXPECT_EQ(c.resolution, ImportResolution::skip);
        EXPECT_EQ(c.existingVariableID, c.existingVariable->id());
    }
    EXPECT_EQ(clean, (std::vector<std::string>{"NEW", "ONLY_PROD", "port"}))
        << "letter case counts; production's key is not here";
    EXPECT_EQ(clashing, (std::vector<std::string>{" PORT", "PORT\t", "SHARED", "cafe\xCC\x81"}));
    // Index 0 is " PORT", the first key by code point.
    EXPECT_EQ(split.conflicts[0].existingVariable, port);
    EXPECT_EQ(split.conflicts[2].existingVariable, shared) << "a shared variable counts in each of its environments";

    // The same existing key twice gives two conflicts for one variable; nothing parsed gives nothing.
    const auto twice = findConflicts(pasteParser::parse("PORT=1\nPORT=2").variables, *production, *project);
    EXPECT_EQ(twice.conflicts.size(), 0u);
    const auto twiceDev = findConflicts(pasteParser::parse("PORT=1\nPORT=2").variables, *development, *project);
    ASSERT_EQ(twiceDev.conflicts.size(), 2u);
    // Both conflicts point at the one variable yet carry distinct ids.
    EXPECT_EQ(twiceDev.conflicts[0].existingVariable, twiceDev.conflicts[1].existingVariable);
    EXPECT_NE(twiceDev.conflicts[0].id, twiceDev.conflicts[1].id);
    EXPECT_TRUE(findConflicts({}, *development, *project).clean.empty());
    // Four parsed keys exist in development, the same four that became conflicts above.
    EXPECT_EQ(ExistingKeys(*development, *project).countExisting(parsed), 4u);
}

} // namespace
} // namespace tolvo::app
