/*
 * Pins down the tolvo::text helpers with table-driven cases: locale-independent lowercasing,
 * canonical equivalence and NFC, natural sort order, two trimming variants, replacement of invalid
 * UTF-8 and encoding of single code points. Each table loop streams its input into the failure
 * message, so a failing row can be identified.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TolvoCore/Common/UnicodeText.hpp"

namespace text = tolvo::text;

// The expected outputs hold whatever the process locale is, and an empty input must give an empty
// output.
TEST(UnicodeText, LowercasingIsFullUnicodeAndLocaleIndependent) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : std::vector<Case>{
             {"PRODUCTION", "production"},
             {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // "Été" -> "été"
             {"STRA\xC3\x9F"
              "E",
              "stra\xC3\x9F"
              "e"},                                    // "ß" has no lower-case change
             {"I", "i"},                               // no Turkish dotless i whatever the locale
             {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"}, // Greek capitals
             {"", ""},
         }) {
        EXPECT_EQ(text::lowercased(c.in), c.out) << c.in;
    }
}

TEST(UnicodeText, CanonicalEquivalenceComparesComposedAndDecomposedForms) {
    const std::string composed = "caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "cafe\xCC\x81"; // e + combining acute
    // The byte strings differ, so the checks below test normalization rather than plain string
    // comparison.
    EXPECT_NE(composed, decomposed);
    EXPECT_TRUE(text::canonicallyEqual(composed, decomposed));
    EXPECT_EQ(text::nfc(decomposed), composed);
    EXPECT_FALSE(text::canonicallyEqual("cafe", composed));
    // Canonical equivalence does not fold case, so names that differ only in capitals stay
    // unequal.
    EXPECT_FALSE(text::canonicallyEqual("Cafe", "cafe"));
}

TEST(UnicodeText, LocalizedStandardOrderSortsNumbersByValueAndKeepsCaseTogether) {
    std::vector<std::string> names{"web10", "Beta", "web2", "alpha", "beta", "Alpha", "web1"};
    // The expected order puts each lower-case name just before its capitalized twin and orders the
    // web names by numeric value, so "web2" comes before "web10" although a byte comparison would
    // put "web10" first.
    std::sort(names.begin(), names.end(), text::localizedStandardLess);
    const std::vector<std::string> expected{"alpha", "Alpha", "beta", "Beta", "web1", "web2", "web10"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(text::localizedStandardCompare("web2", "web10") < 0);
    EXPECT_TRUE(text::localizedStandardCompare("same", "same") == 0);
}

TEST(UnicodeText, TrimmingBlanksKeepsLineBreaks) {
    struct Case {
        const char* in;
        const char* blanks;
        const char* all;
    };
    for (const auto& c : std::vector<Case>{
             {"  key \t", "key", "key"},
             {"\nkey\n", "\nkey\n", "key"},
             {" \xC2\xA0value\xE2\x80\x83 ", "value", "value"}, // no-break and em spaces
             {"\t\r\n x", "\r\n x", "x"},
             {"   ", "", ""},
             {"a b", "a b", "a b"},
         }) {
        // trimmingBlanks strips spaces, tabs and Unicode spaces from both ends but stops at a line
        // break, so "\t\r\n x" keeps "\r\n x"; trimmingWhitespaceAndNewlines strips the line
        // breaks as well.
        EXPECT_EQ(text::trimmingBlanks(c.in), c.blanks) << c.in;
        EXPECT_EQ(text::trimmingWhitespaceAndNewlines(c.in), c.all) << c.in;
    }
}

TEST(UnicodeText, InvalidUtf8IsReplacedNotThrown) {
    EXPECT_EQ(text::validUtf8("ok"), "ok");
    EXPECT_EQ(text::validUtf8("a\xFF"
                              "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A multi-byte sequence cut short at the end is replaced too, and the replacement passes
    // through lowercasing unchanged.
    EXPECT_EQ(text::lowercased("A\xC3"), "a\xEF\xBF\xBD");
}

TEST(UnicodeText, AppendUtf8WritesEveryScalarValueAndNothingElse) {
    struct Case {
        char32_t codePoint;
        std::string bytes;
    };
    for (const auto& c : std::vector<Case>{
             {0x0, std::string(1, '\0')},
             {0x7F, "\x7F"},
             {0x80, "\xC2\x80"},
             {0x7FF, "\xDF\xBF"},
             {0x800, "\xE0\xA0\x80"},
             {0xD7FF, "\xED\x9F\xBF"},
             {0xE000, "\xEE\x80\x80"},
             {0xFFFF, "\xEF\xBF\xBF"},
             {0x10000, "\xF0\x90\x80\x80"},
             {0x10FFFF, "\xF4\x8F\xBF\xBF"},
             {0xD800, ""},
             {0xDFFF, ""},
             {0x110000, ""},
         }) {
        // Starting from "x" shows that appendUtf8 appends rather than overwrites, and the empty
        // expectations mean surrogates and values above 0x10FFFF add no bytes at all.
        std::string out = "x";
        text::appendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.codePoint);
    }
}
