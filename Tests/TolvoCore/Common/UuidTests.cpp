/*
 * Checks the Uuid value type: random generation as canonical upper-case version-4 text, strict
 * parsing that accepts either case and round-trips, and ordering, equality and hashing consistent
 * enough to key std::set and std::unordered_set.
 */
#include <regex>
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

#include "TolvoCore/Common/Uuid.hpp"

using tolvo::Uuid;

TEST(Uuid, RandomIdentifiersAreCanonicalUpperCaseVersion4AndDistinct) {
    // The third group must start with 4 and the fourth with 8, 9, A or B, and only upper-case hex
    // digits match.
    const std::regex canonical("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = Uuid::random().uuidString();
        ASSERT_TRUE(std::regex_match(text, canonical)) << text;
        seen.insert(text);
    }
    // All 1000 strings landing in the set means no two draws collided.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, ParsingAcceptsEitherCaseAndRoundTrips) {
    const Uuid id = Uuid::random();
    const std::string upper = id.uuidString();
    std::string lower = upper;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    ASSERT_EQ(Uuid::parse(upper), id);
    ASSERT_EQ(Uuid::parse(lower), id);
    // Mixed-case input parses, and uuidString emits upper case whatever the input case was.
    EXPECT_EQ(Uuid::parse("e621e1f8-C36C-495a-93fc-0c247a3e6e5f")->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(Uuid, ParsingRefusesMalformedText) {
    for (const char* text : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",            // no hyphens
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",      // braces
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",         // short
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",       // long
             "E621E1F8-C36C-495A-93FC0-C247A3E6E5F",        // hyphen misplaced
             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",        // not hexadecimal
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",       // blank
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5\xC3\xA9", // non-ASCII
         }) {
        // Any shape other than 8-4-4-4-12 hex digits with hyphens yields an empty optional rather
        // than an exception.
        EXPECT_FALSE(Uuid::parse(text).has_value()) << text;
    }
}

TEST(Uuid, OrdersByBytesAndHashesConsistently) {
    const auto a = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const auto b = *Uuid::parse("00000000-0000-4000-8000-000000000002");
    const auto a2 = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    EXPECT_LT(a, b);
    EXPECT_EQ(a, a2);
    // Equal values must hash equally, so the unordered_set below holds a and a2 once, giving size
    // 2.
    EXPECT_EQ(std::hash<Uuid>{}(a), std::hash<Uuid>{}(a2));
    std::unordered_set<Uuid> set{a, b, a2};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_FALSE(a.isNil());
}
