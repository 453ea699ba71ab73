// Every value survives export and import: each value of a table of hostile values and of many random
// ones is exported in .env, YAML and JSON and read back by both import policies, byte for byte.
// (The end-to-end suite does the same through the real server, and checks the texts with other
// programs' readers.)

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Common/Placeholders.hpp"
#include "TolvoCore/Services/EnvExporter.hpp"
#include "TolvoCore/Services/EnvTextParser.hpp"
#include "TolvoCore/Services/KeychainService.hpp"

using tolvo::EnvExporter;
using tolvo::EnvTextParser;
using tolvo::EnvTextPolicy;
using tolvo::ExportFormat;

namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Blanks of every Unicode kind, the characters some reader trims, and every line break.
const std::vector<char32_t> blanks{0x20,   0x09,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                   0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000,
                                   0xFEFF, 0x180E, 0x1C,   0x1D,   0x1E,   0x1F,   0x200B};
const std::vector<char32_t> lineBreaks{0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029};

std::vector<std::string> hostileValues() {
    std::vector<std::string> values{
        // Reported: backslashes before letters the readers decode, CR, quotes, block indicators.
        "C:\\new dir",
        "x\\ry z",
        "cr\rx",
        "a\r\nb",
        "\"x\"",
        "'y'",
        "|",
        ">",
        "|-",
        ">+",
        "say \"hi\"",
        "it's",
        "{\"a\":1}",
        "`cmd`",
        "${OTHER}",
        "$(whoami)",
        "$HOME",
        "${A:-b}",
        "a${B}c",
        "$",
        "${",
        "}",
        // Quotes of both kinds at either end, alone and mixed.
        "\"",
        "'",
        "\"\"",
        "''",
        "\"x",
        "x\"",
        "'y",
        "y'",
        "\"a'b\"",
        "'a\"b'",
        "'\"",
        "\"'",
        "it's \"x\"",
        "\"it's\" ",
        " 'x' \"y\" ",
        "a\\\"b",
        "\\\"",
        "\\'",
        "a\\",
        "\\",
        "\\\\",
        "a\\\\",
        "\\\\server\\share dir",
        // Comments, signs and YAML's other indicators.
        "#",
        "#x",
        "x#",
        "a #b",
        "a# b",
        "=",
        "a=b",
        "==",
        ": ",
        "a: b",
        "a:b",
        ":",
        "-",
        "- item",
        "-x",
        "? x",
        "?",
        ",",
        "[1, 2]",
        "]",
        "{}",
        "}",
        "{a: 1}",
        "&anchor",
        "*ref",
        "!tag",
        "!!str x",
        "%",
        "@",
        "`",
        "~",
        "<<",
        "--- x",
        "...",
        "a ---",
        // Words and numbers a YAML reader would take as other types, and ones that stay text.
        "true",
        "True",
        "TRUE",
        "false",
        "yes",
        "Yes",
        "no",
        "NO",
        "on",
        "off",
        "Off",
        "y",
        "n",
        "null",
        "Null",
        "NULL",
        "8080",
        "0",
        "00",
        "0123",
        "007",
        "1.50",
        "1.0",
        "1.",
        "1e3",
        "1E3",
        "+1",
        "-1",
        "-0",
        ".5",
        "0x1F",
        "0o17",
        "0b101",
        "1_000",
        "12345678901234567890",
        "123456789012345",
        "1234567890123456",
        ".inf",
        "-.inf",
        ".nan",
        ".NaN",
        "2024-01-15",
        "2024-01-15T10:00:00Z",
        "1:30",
        "1.2.3",
        "v1.0",
        "3f2a",
        "1e",
        "e3",
        // The system's own placeholders with something more.
        "[SECRET]x",
        " [REDACTED]",
        "[SECURED] ",
        "x[ERROR]",
        "[NO_VALUE_STORED]\n",
        "[KEYCHAIN_ERROR]!",
        "[REDACTED",
        "REDACTED]",
        // Invalid-looking escapes.
        "\\x",
        "\\x4",
        "\\x41",
        "\\u12",
        "\\u0041",
        "\\uD800",
        "\\U0001F600",
        "\\N",
        "\\_",
        "\\e",
        "\\0",
        "\\L",
        "\\P",
        "\\ ",
        "\\\t",
        "\\/",
        "\\z",
        "\\$",
        "\\`",
        "\\\n",
        "\\\r",
        // Text from elsewhere.
        "\xC2\xA0",
        "a\xC2\xA0"
        "b",
        "\xF0\x9F\x91\x8D",
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
        "e\xCC\x81",
        "\xCC\x81start",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
        "\xEF\xBF\xBE",
        "\xEF\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
        "\xEE\x80\x80",
        "caf\xC3\xA9",
        "postgres://user:p@ss@host:5432/db?sslmode=require",
        "https://example.com/a?b=c&d=e#frag",
        "-----BEGIN KEY-----\nMIIB\n-----END KEY-----\n",
        "{\n  \"a\": 1,\n  \"b\": [true, null]\n}",
        "line1\nline2: x\nK=V\n# c",
        "\n",
        "\n\n",
        "\r",
        "\r\n",
        " ",
        "\t",
        "  both  ",
        "\ttab",
        "tab\t",
        "a\tb",
    };
    // Every ASCII character alone, inside a value and at either end: the printable ones are what
    // nearly every value is made of, and the exporter writes them bare without its full inspection.
    for (int c = 0; c < 0x7F; ++c) {
        const std::string ch(1, static_cast<char>(c));
        for (const std::string& v : {ch, "a" + ch + "b", ch + "a", "a" + ch}) values.push_back(v);
    }
    values.push_back("\x7F");
    values.push_back("a\x7F");
    // A backslash before every letter and digit.
    for (char c = 'a'; c <= 'z'; ++c) values.push_back(std::string("a\\") + c + " z");
    for (char c = 'A'; c <= 'Z'; ++c) values.push_back(std::string("\\") + c);
    for (char c = '0'; c <= '9'; ++c) values.push_back(std::string("\\") + c);
    // Leading and trailing blanks of every kind, and every line break anywhere.
    for (char32_t b : blanks) {
        const std::string s = utf8(b);
        for (const std::string& v : {s, s + "x", "x" + s, "x" + s + "y", s + "'a\"" + s}) values.push_back(v);
    }
    for (char32_t b : lineBreaks) {
        const std::string s = utf8(b);
        for (const std::string& v : {s, s + "x", "x" + s, "x" + s + "y", "\"a" + s + "b'", "x\\" + s + "\\", "K=1" + s + "L: 2"})
            values.push_back(v);
    }
    // Long values.
    values.push_back(std::string(100000, 'a'));
    values.push_back(std::string(100000, '9'));
    values.push_back("\"" + std::string(100000, 'x') + "'");
    std::string mixed;
    while (mixed.size() < 100000) mixed += "a b\"c'd\\e\nf#g${h}\t\xE2\x80\xA8i: ";
    values.push_back(mixed);
    return values;
}

// Random values from an alphabet of the characters that matter to some reader.
std::vector<std::string> randomValues(std::uint32_t seed, std::size_t count) {
    std::vector<std::string> pieces{"a", "Z", "0", "9", " ", "\t", "\"", "'", "`", "\\", "$", "{", "}", "(",
                                    "#", "=", ":", "-", "|", ">",  "[",  "]", "!", "&",  "*", "%", "@", ",",
                                    ".", "~", "?", "n", "r", "t",  "x",  "u", "N", "e",  "_", "/"};
    for (int c = 0; c < 0x20; ++c) pieces.push_back(std::string(1, static_cast<char>(c)));
    for (char32_t c : blanks) pieces.push_back(utf8(c));
    for (char32_t c : lineBreaks) pieces.push_back(utf8(c));
    for (char32_t c : {0x7F, 0x80, 0x9F, 0xE9, 0x301, 0x5D0, 0xFFFD, 0xFFFE, 0xFFFF, 0x1F600, 0x10FFFF})
        pieces.push_back(utf8(c));
    for (const char* word : {"true", "null", "0x1F", "1.5", "${X}", "\\n", "\\\"", "[SECRET]", ": ", " #", "\r\n"})
        pieces.push_back(word);

    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) {
        std::string value;
        for (std::size_t n = length(random); n > 0; --n) value += pieces[piece(random)];
        values.push_back(value);
    }
    return values;
}

class EnvRoundTripTest : public ::testing::Test {
protected:
    tolvo::testing::TemporaryFolder folder;
    tolvo::platform::MemoryKeyring keyring;
    tolvo::SecureStorage storage{folder.path()};
    tolvo::KeychainService keychain{keyring, storage};

    // Exports the values under the keys K_<n> and expects each policy to read every one back.
    void expectRoundTrip(const std::vector<std::string>& values, ExportFormat format) {
        std::vector<EnvExporter::Entry> entries;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (tolvo::placeholder::isPlaceholder(values[i])) continue; // never imported, on purpose
            entries.push_back({tolvo::Uuid::random(), "K_" + std::to_string(i), values[i], false, static_cast<std::int64_t>(i)});
        }
        const std::string text = EnvExporter::exportEntries(entries, format, false, keychain, "DATE");
        for (const EnvTextPolicy policy : {EnvTextPolicy::importTool(), EnvTextPolicy::pasteSheet()}) {
            const auto read = EnvTextParser(policy).parse(text);
            ASSERT_EQ(read.size(), entries.size()) << rawValue(format);
            // .env and YAML keep the export's order, JSON comes sorted by key: match by key.
            std::map<std::string, std::string> byKey;
            for (const auto& entry : read) byKey[entry.key] = entry.value;
            for (const auto& entry : entries) {
                const auto found = byKey.find(entry.key);
                ASSERT_NE(found, byKey.end()) << rawValue(format) << " " << entry.key;
                EXPECT_EQ(found->second, entry.value) << rawValue(format) << " " << entry.key << " written as:\n"
                                                      << EnvExporter::exportEntries({entry}, format, false, keychain, "DATE");
            }
        }
    }
};

std::uint32_t randomSeed() {
    // A fixed seed by default so that a failure repeats; TOLVO_ROUNDTRIP_SEED explores others.
    const char* seed = std::getenv("TOLVO_ROUNDTRIP_SEED");
    return seed ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)) : 20261214u;
}

} // namespace

TEST_F(EnvRoundTripTest, HostileValuesInEveryFormat) {
    const auto values = hostileValues();
    for (ExportFormat format : {ExportFormat::dotenv, ExportFormat::yaml, ExportFormat::json}) expectRoundTrip(values, format);
}

TEST_F(EnvRoundTripTest, RandomValuesInEveryFormat) {
    const std::uint32_t seed = randomSeed();
    SCOPED_TRACE("TOLVO_ROUNDTRIP_SEED=" + std::to_string(seed));
    const auto values = randomValues(seed, 3000);
    for (ExportFormat format : {ExportFormat::dotenv, ExportFormat::yaml, ExportFormat::json}) expectRoundTrip(values, format);
}

// Bytes that are not UTF-8 cannot be written as JSON (the export is "{}"), but .env and YAML pass
// them through to our own reader unchanged.
TEST_F(EnvRoundTripTest, BytesThatAreNotUtf8InTheLineFormats) {
    const std::vector<std::string> values{"\xFF", "a\xC3", "\xC3 x", "\"\xE2\x80\"", "\xED\xA0\x80", "\xC2", "\xE2\x80"};
    for (ExportFormat format : {ExportFormat::dotenv, ExportFormat::yaml}) expectRoundTrip(values, format);
}
