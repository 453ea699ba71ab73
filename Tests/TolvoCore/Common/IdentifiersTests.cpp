#include <gtest/gtest.h>

#include "TolvoCore/Common/DebugLog.hpp"
#include "TolvoCore/Common/Identifiers.hpp"

using tolvo::ProcessIdentity;

TEST(Identifiers, CommandLineToolIsRecognisedByExactIdentifierOrNone) {
    struct Case {
        std::optional<std::string> identifier;
        bool cli;
    };
    for (const auto& c : std::vector<Case>{
             {std::nullopt, true},
             {"com.mossgatelabs.tolvo.cli", true},
             {"com.mossgatelabs.tolvo.mcp", false},
             {"com.mossgatelabs.tolvo", false},
             {"com.mossgatelabs.tolvo.CLI", false},
             {"com.mossgatelabs.tolvo.cli.helper", false},
             {" com.mossgatelabs.tolvo.cli", false},
             {"", false},
         }) {
        ProcessIdentity::setBundleIdentifier(c.identifier);
        EXPECT_EQ(tolvo::isRunningAsCLI(), c.cli) << c.identifier.value_or("<none>");
    }
    ProcessIdentity::setBundleIdentifier(std::nullopt);
    EXPECT_EQ(tolvo::appGroupIdentifier, "group.com.mossgatelabs.tolvo");
}

TEST(Identifiers, DebugLogNeverBuildsItsMessage) {
    bool built = false;
    tolvo::debugLog([&] {
        built = true;
        return std::string("expensive");
    });
    EXPECT_FALSE(built);
}
