#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TolvoCore/Services/SecretsFileFormat.hpp"

// The storage tests read and write the format through sealed files; these cover what the format alone
// promises: keys of any text, its typed refusals, and the size it keeps.
namespace secretsfile = tolvo::secretsfile;
using secretsfile::SecretMap;
using secretsfile::SecretsFileFormatError;
using Case = SecretsFileFormatError::Case;

TEST(SecretsFileFormat, AnyTextAsKeyOrValueReadsBackAsWrittenAndAsAJsonReaderReadsIt) {
    for (const SecretMap& secrets : std::vector<SecretMap>{
             {},
             {{"", ""}},
             {{"plain", "value"}, {"other", "x"}},
             {{"quote \" and back\\slash", "line\nbreak\ttab"}, {"caf\xC3\xA9 \xF0\x9F\x94\x91", "/\x7F"}},
             {{std::string("\0nul", 4), std::string(1, '\x1F')}},
         }) {
        const std::string text = secretsfile::encode(secrets);
        EXPECT_EQ(secretsfile::decode(text), secrets) << text;
        EXPECT_EQ(nlohmann::json::parse(text).get<SecretMap>(), secrets) << text;
    }
}

TEST(SecretsFileFormat, WhatIsNoObjectOfTextsIsRefusedWithItsCase) {
    for (const std::string plaintext : {
             "",
             "null",
             "[]",
             R"("text")",
             R"({"k":1})",
             R"({"k":null})",
             R"({"k":["v"]})",
             R"({"k":"v",})",
             R"({"k":"v"} x)",
             R"({"k" "v"})",
             R"({"k":"\x"})",
             R"({"k":"\u12"})",
             R"({"k":"\ud800"})",
             R"({"k":"\ud800\u0041"})",
             R"({"k":"\udc00"})",
             "{\"k\":\"a\nb\"}",
             "{\"k\":\"\xFF\"}",
             "{\"\xC3\":\"v\"}",
         }) {
        try {
            secretsfile::decode(plaintext);
            ADD_FAILURE() << "accepted: " << plaintext;
        } catch (const SecretsFileFormatError& error) {
            EXPECT_EQ(error.errorCase(), Case::notAnObjectOfTexts) << plaintext;
            EXPECT_EQ(error.errorDescription(), "The secrets file does not hold a JSON object of texts");
        }
    }
}

TEST(SecretsFileFormat, OnlyUtf8TextIsAValue) {
    EXPECT_NO_THROW(secretsfile::requireText(""));
    EXPECT_NO_THROW(secretsfile::requireText("caf\xC3\xA9"));
    for (const std::string bad : {"\xFF", "caf\xC3", "\xED\xA0\x80"}) {
        try {
            secretsfile::requireText(bad);
            ADD_FAILURE() << "accepted a value that is not UTF-8";
        } catch (const SecretsFileFormatError& error) {
            EXPECT_EQ(error.errorCase(), Case::valueNotText);
            EXPECT_EQ(error.errorDescription(), "A secret value is not valid UTF-8 text and cannot be stored");
        }
    }
}

// The size is kept across changes instead of measured at every write: after any sequence of changes it
// is what a fresh measure gives, and a size that does not fit the map is refused rather than written.
TEST(SecretsFileFormat, KeptSizeFollowsEveryChangeAndAWrongOneIsRefused) {
    SecretMap secrets;
    secretsfile::EncodedSize kept;
    const auto set = [&](const std::string& key, const std::string& value) {
        if (const auto found = secrets.find(key); found != secrets.end()) kept.remove(found->first, found->second);
        secrets[key] = value;
        kept.add(key, value);
    };
    const auto erase = [&](const std::string& key) {
        kept.remove(key, secrets.at(key));
        secrets.erase(key);
    };
    set("a", "plain");
    set("b", "needs \"escaping\"");
    set("a", "tab\there");
    erase("b");
    set("c", "");
    erase("a");
    const auto fresh = secretsfile::measure(secrets);
    EXPECT_EQ(kept.bytes, fresh.bytes);
    EXPECT_EQ(kept.escaped, 0u);
    EXPECT_EQ(secretsfile::encode(secrets, kept), R"({"c":""})");

    auto wrong = kept;
    wrong.bytes += 1;
    EXPECT_THROW(secretsfile::encode(secrets, wrong), std::logic_error);
}
