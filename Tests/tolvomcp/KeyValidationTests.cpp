// Keys that would split the files they are written to are refused wherever keys are made: by the
// set_variable and import_env tools, and by the store's own API. The tools work on
// DataStore::shared() in this test program's private HOME; every test uses projects of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "ProcessStore.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

struct BadKey {
    std::string key;
    const char* named; // how the error names the character
};

const std::vector<BadKey> badKeys = {
    {"K\nINJECTED", "U+000A (line feed)"},
    {"K\r", "U+000D (carriage return)"},
    {"\tK", "U+0009 (tab)"},
    {std::string("K\0X", 3), "U+0000 (null)"},
    {"K\x1B[31m", "U+001B (escape)"},
    {"K\x7F", "U+007F (delete)"},
    {"K\xC2\x85X", "U+0085 (next line)"},
    {"K\xE2\x80\xA8X", "U+2028 (line separator)"},
};

ToolResult call(std::string_view tool, json arguments) {
    return TolvoMCPServer::handleToolCall(tool, ToolArguments(std::move(arguments)), testing::processStore);
}

std::shared_ptr<Project> makeProject(const std::string& name) {
    return DataStore::shared().createProject(name, "folder.fill", {{"development", "hammer.fill"}});
}

std::vector<std::string> keysOf(const std::string& projectName) {
    DataStore& store = DataStore::shared();
    const auto project = store.getProject(projectName);
    std::vector<std::string> keys;
    for (const auto& variable : store.listVariables(*store.getEnvironment("development", *project), *project))
        keys.push_back(variable->key());
    return keys;
}

TEST(KeyValidation, SetVariableRefusesEachBadKeyNamingTheCharacter) {
    makeProject("KeysSet");
    for (const BadKey& bad : badKeys) {
        SCOPED_TRACE(bad.named);
        for (const bool secret : {false, true}) {
            const ToolResult result = call(
                "set_variable",
                {{"project", "KeysSet"}, {"environment", "development"}, {"key", bad.key}, {"value", "x"}, {"secret", secret}});
            EXPECT_TRUE(result.isError);
            EXPECT_NE(result.text.find(bad.named), std::string::npos) << result.text;
            EXPECT_EQ(result.text.find('\n'), std::string::npos) << "the error stays on one line: " << result.text;
        }
    }
    EXPECT_TRUE(keysOf("KeysSet").empty());
}

TEST(KeyValidation, ImportEnvRefusesEachBadKeyAndImportsTheRest) {
    makeProject("KeysImport");
    for (const BadKey& bad : badKeys) {
        SCOPED_TRACE(bad.named);
        const json content = {{"GOOD", "1"}, {bad.key, "2"}, {"API_TOKEN", "t"}};
        const ToolResult result =
            call("import_env",
                 {{"project", "KeysImport"}, {"environment", "development"}, {"content", content.dump()}, {"overwrite", true}});
        EXPECT_FALSE(result.isError) << result.text;
        EXPECT_NE(result.text.find("  Errors: 1"), std::string::npos) << result.text;
        EXPECT_NE(result.text.find("Refused keys:\n  - Invalid key '"), std::string::npos) << result.text;
        EXPECT_NE(result.text.find(bad.named), std::string::npos) << result.text;
    }
    EXPECT_EQ(keysOf("KeysImport"), (std::vector<std::string>{"API_TOKEN", "GOOD"})) << "the JSON reader keeps key order";
}

TEST(KeyValidation, TheStoreRefusesBadKeysInSetVariableAndPerEntryInBatches) {
    DataStore& store = DataStore::shared();
    const auto project = makeProject("KeysStore");
    const auto development = store.getEnvironment("development", *project);
    for (const BadKey& bad : badKeys) {
        SCOPED_TRACE(bad.named);
        try {
            store.setVariable(bad.key, "v", true, std::nullopt, {development}, *project);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidKeyError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.named), std::string::npos) << error.what();
        }
        const auto results = store.setVariables({{"FINE", "1"}, {bad.key, "2", true}}, {development}, *project);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0], nullptr);
        EXPECT_NE(results[1], nullptr);
    }
    EXPECT_EQ(keysOf("KeysStore"), std::vector<std::string>{"FINE"});
}

TEST(KeyValidation, AKeyStoredBeforeTheRuleIsNeverWrittenSoThatALineSplits) {
    DataStore& store = DataStore::shared();
    const auto project = makeProject("KeysExport");
    const auto development = store.getEnvironment("development", *project);
    store.setVariable("OK", "1", false, std::nullopt, {development}, *project);
    // Written straight into the context, as a program without the rule would have stored it.
    auto old = Variable::create("K\nINJECTED", "x", false, std::nullopt, 1, {development->id()}, project->id());
    old->setProject(project);
    store.context().save();

    for (const std::string format : {"env", "yaml", "xcconfig"}) {
        const ToolResult result =
            call("export_env", {{"project", "KeysExport"}, {"environment", "development"}, {"format", format}});
        EXPECT_EQ(result.text.find("INJECTED"), std::string::npos) << format << ": " << result.text;
        EXPECT_NE(result.text.find("OK"), std::string::npos) << format;
    }
    const ToolResult asJson = call("export_env", {{"project", "KeysExport"}, {"environment", "development"}, {"format", "json"}});
    EXPECT_NE(asJson.text.find("\"K\\nINJECTED\" : \"x\""), std::string::npos) << "JSON escapes it: " << asJson.text;
}

} // namespace
} // namespace tolvo::server
