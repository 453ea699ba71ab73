// Keys that would split the files they are written to or read as another key, and project and
// environment names holding control or format characters, are refused wherever they are made: by the
// tools (set_variable, import_env in each format, create_project, create_environment) and by the
// store's own API. The tools work on DataStore::shared() in this test program's private HOME; every
// test uses projects of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RefusedTexts.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "ProcessStore.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

using BadKey = tolvo::testing::RefusedText;
const std::vector<BadKey>& badKeys = tolvo::testing::refusedKeys();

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
        SCOPED_TRACE(printableKey(bad.text) + ": " + bad.named);
        for (const bool secret : {false, true}) {
            const ToolResult result = call(
                "set_variable",
                {{"project", "KeysSet"}, {"environment", "development"}, {"key", bad.text}, {"value", "x"}, {"secret", secret}});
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
        SCOPED_TRACE(printableKey(bad.text) + ": " + bad.named);
        const json content = {{"GOOD", "1"}, {bad.text, "2"}, {"API_TOKEN", "t"}};
        const ToolResult result =
            call("import_env",
                 {{"project", "KeysImport"}, {"environment", "development"}, {"content", content.dump()}, {"overwrite", true}});
        EXPECT_FALSE(result.isError) << result.text;
        EXPECT_NE(result.text.find("  Errors: 1"), std::string::npos) << result.text;
        EXPECT_NE(result.text.find("Refused keys:\n  - Invalid key '"), std::string::npos) << result.text;
        EXPECT_NE(result.text.find(bad.named), std::string::npos) << result.text;
    }
    EXPECT_EQ(keysOf("KeysImport"), (std::vector<std::string>{"API_TOKEN", "GOOD"})) << "the JSON reader keeps key order";

    // The .env and YAML readers take names only, bare or (YAML) quoted: a bad key never comes through
    // them, whatever lines its characters make of the text.
    for (const BadKey& bad : badKeys) {
        SCOPED_TRACE(printableKey(bad.text) + ": " + bad.named);
        for (const std::string& content : {"GOOD=1\n" + bad.text + "=2", "GOOD: 1\n" + bad.text + ": 2",
                                           "GOOD: 1\n\"" + bad.text + "\": 2", "GOOD: 1\n'" + bad.text + "': 2"}) {
            const ToolResult result =
                call("import_env",
                     {{"project", "KeysImport"}, {"environment", "development"}, {"content", content}, {"overwrite", true}});
            EXPECT_FALSE(result.isError) << result.text;
        }
    }
    for (const std::string& key : keysOf("KeysImport")) EXPECT_FALSE(keyFault(key).has_value()) << printableKey(key);
}

TEST(KeyValidation, TheStoreRefusesBadKeysInSetVariableAndPerEntryInBatches) {
    DataStore& store = DataStore::shared();
    const auto project = makeProject("KeysStore");
    const auto development = store.getEnvironment("development", *project);
    for (const BadKey& bad : badKeys) {
        SCOPED_TRACE(printableKey(bad.text) + ": " + bad.named);
        try {
            store.setVariable(bad.text, "v", true, std::nullopt, {development}, *project);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidKeyError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.named), std::string::npos) << error.what();
        }
        const auto results = store.setVariables({{"FINE", "1"}, {bad.text, "2", true}}, {development}, *project);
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

    // And one that an import of JSON text would have stored, with a value that splits a line.
    Variable::create("", "\vINJECTED=gotcha", false, std::nullopt, 2, {development->id()}, project->id())->setProject(project);
    store.context().save();

    for (const std::string format : {"env", "yaml", "xcconfig", "json"}) {
        const ToolResult result =
            call("export_env", {{"project", "KeysExport"}, {"environment", "development"}, {"format", format}});
        // No line starts with what followed a line break in a key, or a vertical tab in a value.
        EXPECT_EQ(result.text.find("\nINJECTED"), std::string::npos) << format << ": " << result.text;
        EXPECT_EQ(result.text.find_first_of("\v\r"), std::string::npos) << format << ": " << result.text;
        EXPECT_EQ(result.text.find("gotcha"), std::string::npos) << format << ": " << result.text;
        EXPECT_NE(result.text.find("OK"), std::string::npos) << format;
        if (format != "json") {
            EXPECT_NE(result.text.find("Not exported: the key \"K\\nINJECTED\" holds U+000A (line feed)"), std::string::npos)
                << format << ": " << result.text;
            EXPECT_NE(result.text.find("Not exported: the key \"\" is empty"), std::string::npos)
                << format << ": " << result.text;
        }
    }
}

TEST(KeyValidation, CreateProjectAndCreateEnvironmentRefuseEachBadNameNamingTheCharacter) {
    makeProject("NamesHere");
    const auto projectsBefore = DataStore::shared().listProjects().size();
    for (const auto& bad : tolvo::testing::forbiddenCharacterTexts()) {
        SCOPED_TRACE(printableKey(bad.text) + ": " + bad.named);
        const ToolResult project = call("create_project", {{"name", bad.text}});
        EXPECT_TRUE(project.isError);
        EXPECT_NE(project.text.find("Invalid project name '"), std::string::npos) << project.text;
        EXPECT_NE(project.text.find(bad.named), std::string::npos) << project.text;
        EXPECT_EQ(project.text.find('\n'), std::string::npos) << "the error stays on one line: " << project.text;

        const ToolResult environment = call("create_environment", {{"project", "NamesHere"}, {"name", bad.text}});
        EXPECT_TRUE(environment.isError);
        EXPECT_NE(environment.text.find("Invalid environment name '"), std::string::npos) << environment.text;
        EXPECT_NE(environment.text.find(bad.named), std::string::npos) << environment.text;
    }
    EXPECT_EQ(DataStore::shared().listProjects().size(), projectsBefore);
    DataStore& store = DataStore::shared();
    const auto project = store.getProject("NamesHere");
    EXPECT_EQ(store.listEnvironments(*project).size(), 1u);

    // The store refuses them too, whoever calls it.
    EXPECT_THROW(store.createProject("web\xE2\x80\x8B", "folder.fill"), InvalidNameError);
    EXPECT_THROW(store.createProject("web", "folder.fill", {{"dev\nINJECTED", "hammer"}}), InvalidNameError);
    EXPECT_THROW(store.createEnvironment("dev\xE2\x80\xAE", "hammer", *project), InvalidNameError);
    EXPECT_THROW(store.createEnvironmentIfAbsent("\xEF\xBB\xBF"
                                                 "dev",
                                                 "hammer", *project),
                 InvalidNameError);
    EXPECT_EQ(store.getProject("web"), nullptr);
    EXPECT_EQ(store.listEnvironments(*project).size(), 1u);
    // Names that are only unusual are kept as they are.
    EXPECT_FALSE(call("create_environment", {{"project", "NamesHere"}, {"name", "Producci\xC3\xB3n \xF0\x9F\x9A\x80"}}).isError);
}

} // namespace
} // namespace tolvo::server
