#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RefusedTexts.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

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

TEST(NameMatching, EveryRefusedKeyIsFoundAndNamedAndEveryRefusedNameToo) {
    for (const auto& refused : tolvo::testing::refusedKeys()) {
        SCOPED_TRACE(printableKey(refused.text));
        const auto fault = keyFault(refused.text);
        ASSERT_TRUE(fault.has_value());
        EXPECT_NE(describeKeyFault(*fault).find(refused.named), std::string::npos) << describeKeyFault(*fault);
        try {
            requireValidKey(refused.text);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidKeyError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.fault(), *fault);
            EXPECT_NE(message.find(refused.named), std::string::npos) << message;
            EXPECT_EQ(message.find_first_of("\n\r\v\f"), std::string::npos) << "one line: " << message;
        }
    }
    for (const auto& refused : tolvo::testing::forbiddenCharacterTexts()) {
        for (const NameKind kind : {NameKind::project, NameKind::environment}) {
            const auto error = nameError(kind, refused.text);
            ASSERT_TRUE(error.has_value()) << printableKey(refused.text);
            EXPECT_NE(std::string(error->what()).find(refused.named), std::string::npos) << error->what();
            EXPECT_THROW(requireValidName(kind, refused.text), InvalidNameError);
        }
    }
}

TEST(NameMatching, WhatTheKeyRuleFindsAndHowItSaysSo) {
    using Kind = KeyFault::Kind;
    const struct {
        std::string key;
        std::optional<KeyFault> fault;
        const char* message; // the whole error, when refused
    } cases[] = {
        {"API_KEY", std::nullopt, nullptr},
        {"CAF\xC3\xA9_\xF0\x9F\x9A\x80", std::nullopt, nullptr},
        {" A ", std::nullopt, nullptr}, // blanks around a name are the .env and YAML writers' business
        {"A B", std::nullopt, nullptr},
        {"\xE2\x80\x8C", KeyFault{Kind::forbiddenCharacter, U'\u200C'}, nullptr},
        {"bad \xC3", std::nullopt, nullptr}, // bytes that are not UTF-8 are passed over
        {"\xED\xA0\x80", std::nullopt, nullptr},
        {"", KeyFault{Kind::empty, 0},
         "Invalid key '': it is empty; keys cannot be empty or blank, nor contain control "
         "characters, line breaks or invisible format characters"},
        {" \xE2\x80\x83\t", KeyFault{Kind::forbiddenCharacter, U'\t'}, nullptr}, // a tab is a control character first
        {" \xE2\x80\x83", KeyFault{Kind::blank, U' '}, nullptr},
        {"K\nX", KeyFault{Kind::forbiddenCharacter, U'\n'},
         "Invalid key 'K\\nX': it holds U+000A (line feed); keys cannot be empty or blank, nor contain control characters, "
         "line breaks or invisible format characters"},
        {"A\xE2\x80\xAE"
         "B",
         KeyFault{Kind::forbiddenCharacter, U'\u202E'},
         "Invalid key 'A\\u202EB': it holds U+202E (right-to-left override); keys cannot be empty or blank, nor contain "
         "control characters, line breaks or invisible format characters"},
        {"A\xF3\xA0\x80\x81", KeyFault{Kind::forbiddenCharacter, U'\U000E0001'}, nullptr},
        {"K\x01", KeyFault{Kind::forbiddenCharacter, U'\x01'}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(printableKey(c.key));
        EXPECT_EQ(keyFault(c.key), c.fault);
        if (c.message) {
            EXPECT_EQ(InvalidKeyError(c.key, *c.fault).what(), std::string(c.message));
        }
    }
    EXPECT_EQ(describeCharacter(U'\x01'), "U+0001 (control character)");
    EXPECT_EQ(describeCharacter(U'\u2029'), "U+2029 (paragraph separator)");
    EXPECT_EQ(printableKey("A\xF3\xA0\x80\x81\xE2\x80\x8B\t\r\n\xC3"), "A\\U000E0001\\u200B\\t\\r\\n\xC3");

    // Names: only the characters count; an empty or blank name is each editor's own rule.
    EXPECT_FALSE(nameError(NameKind::project, "").has_value());
    EXPECT_FALSE(nameError(NameKind::environment, "  ").has_value());
    EXPECT_FALSE(nameError(NameKind::project, "Producci\xC3\xB3n \xF0\x9F\x9A\x80").has_value());
    EXPECT_EQ(std::string(nameError(NameKind::project, "web\nprod")->what()),
              "Invalid project name 'web\\nprod': it holds U+000A (line feed); names cannot contain control characters, line "
              "breaks or invisible format characters");
    EXPECT_EQ(std::string(nameError(NameKind::environment, "\xEF\xBB\xBF"
                                                           "dev")
                              ->what()),
              "Invalid environment name '\\uFEFFdev': it holds U+FEFF (byte-order mark); names cannot contain control "
              "characters, line breaks or invisible format characters");
}

// A store finds a key by its spellings, so every text that compares equal to a key must be among them.
TEST(NameMatching, SpellingsOfAKeyAreEveryTextThatComparesEqualToIt) {
    const struct {
        const char* key;
        std::vector<std::string> spellings;
    } cases[] = {
        {"API_URL", {"API_URL"}},
        {"KEY",
         {"KEY", "\xE2\x84\xAA"
                 "EY"}},
        {"K;", {"K;", "\xE2\x84\xAA;", "K\xCD\xBE", "\xE2\x84\xAA\xCD\xBE"}},
        {"A`", {"A`", "A\xE1\xBF\xAF"}},
        {"K\xFF", {"K\xFF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto spellings = spellingsOfKey(c.key);
        ASSERT_TRUE(spellings.has_value());
        EXPECT_EQ(*spellings, c.spellings);
        for (const auto& spelling : *spellings) EXPECT_EQ(comparableKey(spelling), comparableKey(c.key)) << spelling;
    }
    EXPECT_FALSE(spellingsOfKey("CAF\xC3\xA9").has_value()) << "its equal spellings are too many to name";
    EXPECT_FALSE(spellingsOfKey("KKKKKKK").has_value()) << "128 spellings: the caller reads the keys instead";
    EXPECT_EQ(spellingsOfKey("KKKKKK")->size(), 64u);

    // Every code point that is canonically ASCII is one of the respellings of that ASCII text.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string spelled;
        text::appendUtf8(spelled, c);
        const std::string composed = text::nfc(spelled);
        if (!text::isAscii(composed)) continue;
        ASSERT_EQ(composed.size(), 1u) << "U+" << std::hex << static_cast<unsigned>(c) << " is more than one ASCII character";
        const auto spellings = spellingsOfKey(composed);
        ASSERT_TRUE(spellings.has_value());
        EXPECT_NE(std::find(spellings->begin(), spellings->end(), spelled), spellings->end())
            << "U+" << std::hex << static_cast<unsigned>(c) << " spells " << composed;
    }
}
