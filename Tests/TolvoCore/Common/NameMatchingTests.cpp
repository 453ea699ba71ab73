#include <gtest/gtest.h>

#include <string>

#include "TolvoCore/Common/NameMatching.hpp"

using namespace tolvo;

namespace {

struct KeyCase {
    const char* a;
    const char* b;
    bool same;
    const char* why;
};

// "é" precomposed (C3 A9) and decomposed (65 CC 81); "Å" as U+00C5 and as U+212B (ANGSTROM SIGN).
const KeyCase keyCases[] = {
    {"API_KEY", "API_KEY", true, "identical ASCII"},
    {"API_KEY", "api_key", false, "letter case counts"},
    {"API_KEY", "API_KEY ", false, "no trimming"},
    {"CAF\xC3\xA9", "CAFe\xCC\x81", true, "composed and decomposed accents are one key"},
    {"\xC3\x85", "\xE2\x84\xAB", true, "canonical singleton (Angstrom sign)"},
    {"CAF\xC3\xA9", "CAF\xC3\x89", false, "accented letter case still counts"},
    {"CAFE", "CAF\xC3\xA9", false, "an accent is not ignored"},
    {"K\xFF", "K\xFE", false, "two invalid byte sequences stay two keys"},
    {"K\xFF", "K\xEF\xBF\xBD", false, "invalid bytes are not their replacement character"},
    {"", "", true, "empty keys"},
};

} // namespace

TEST(NameMatching, KeyEqualityIsOneRuleForLookupsSortingAndMatching) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sameKey(c.a, c.b), c.same);
        EXPECT_EQ(sameKey(c.b, c.a), c.same);
        EXPECT_EQ(comparableKey(c.a) == comparableKey(c.b), c.same) << "the comparable form agrees";
        const KeyMatcher matcher(c.a);
        EXPECT_EQ(matcher(c.b), c.same);
        EXPECT_EQ(matcher(c.b), c.same) << "asking twice gives the same answer";
    }
}

TEST(NameMatching, EnvironmentNamesIgnoreLetterCaseAndSpellingOfAccents) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Production", "production", true},
        {"PRODUCCI\xC3\x93N", "produccio\xCC\x81n", true},
        {"Staging", "Staging ", false},
        {"dev", "development", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameEnvironmentName(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(comparableEnvironmentName(c.a) == comparableEnvironmentName(c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST(NameMatching, KeysHoldingControlCharactersOrLineSeparatorsAreNamed) {
    const struct {
        std::string key;
        std::optional<char32_t> forbidden;
        const char* description;
    } cases[] = {
        {"API_KEY", std::nullopt, nullptr},
        {"CAF\xC3\xA9_\xF0\x9F\x9A\x80", std::nullopt, nullptr},
        {"K\nINJECTED", U'\n', "U+000A (line feed)"},
        {"K\r", U'\r', "U+000D (carriage return)"},
        {std::string("K\0X", 3), U'\0', "U+0000 (null)"},
        {"\tK", U'\t', "U+0009 (tab)"},
        {"K\x1B[31m", U'\x1B', "U+001B (escape)"},
        {"K\x7F", U'\x7F', "U+007F (delete)"},
        {"K\xC2\x85X", U'\x85', "U+0085 (next line)"},
        {"K\xE2\x80\xA8X", U'\u2028', "U+2028 (line separator)"},
        {"K\xE2\x80\xA9X", U'\u2029', "U+2029 (paragraph separator)"},
        {"K\x01", U'\x01', "U+0001 (control character)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forbiddenKeyCharacter(c.key), c.forbidden) << c.key;
        if (c.forbidden) {
            EXPECT_EQ(describeCharacter(*c.forbidden), c.description);
        }
    }
}
