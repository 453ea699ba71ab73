// export_env, import_env and link_project in process, over the process's own store (HOME is a
// temporary folder and there is no session bus, so secrets go to the encrypted file). Every test
// works in projects of its own, since the store lives as long as the process.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "MCP/MCPError.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/LinkService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "TemporaryFolder.hpp"
#include "ProcessStore.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

// Forwards straight to TolvoMCPServer::handleToolCall with the shared test store, moving the JSON
// into ToolArguments; tool failures come back as a ToolResult with isError set, while a missing
// required parameter throws mcp::MCPError instead (checked further down).
ToolResult call(std::string_view tool, json arguments) {
    return TolvoMCPServer::handleToolCall(tool, ToolArguments(std::move(arguments)), testing::processStore);
}

// Every project gets the same two environments, so tests can tell a development import from the
// production copy of a key.
std::shared_ptr<Project> makeProject(const std::string& name) {
    return DataStore::shared().createProject(name, "folder.fill",
                                             {{"development", "hammer.fill"}, {"production", "shippingbox.fill"}});
}

// Returns the created variable so a test can read its value, secret flag and id after a tool call
// has changed it.
std::shared_ptr<Variable> setVariable(const std::shared_ptr<Project>& project, const std::string& key, const std::string& value,
                                      bool isSecret = false, const std::string& environment = "development") {
    auto& store = DataStore::shared();
    return store.setVariable(key, value, isSecret, std::nullopt, {store.getEnvironment(environment, *project)}, *project);
}

// Drops the export header: everything up to and including the first blank line goes, so
// "header\n\nPORT=8080" gives "PORT=8080". Text with no blank line, such as the JSON export, comes
// back whole.
std::string body(const std::string& text) {
    const auto end = text.find("\n\n");
    return end == std::string::npos ? text : text.substr(end + 2);
}

// Format words and environment names are matched in any case ("Json", ".ENV", "DEVELOPMENT"),
// while project names are not ("exportwords" fails); secrets show as [REDACTED], commented out in
// every format except JSON.
TEST(ExportEnvTool, FormatWordsFlagsAndFailures) {
    auto project = makeProject("ExportWords");
    setVariable(project, "PORT", "8080");
    setVariable(project, "TOKEN", "t0k", true);

    // JSON output carries no header, so the whole text is compared, keys in the order they were
    // set.
    for (const std::string word : {"JSON", "json", "Json"}) {
        EXPECT_EQ(call("export_env", {{"project", "ExportWords"}, {"environment", "DEVELOPMENT"}, {"format", word}}).text,
                  "{\n  \"PORT\" : \"8080\",\n  \"TOKEN\" : \"[REDACTED]\"\n}");
    }
    for (const std::string word : {"env", ".ENV", "Dotenv", "dotenv"})
        EXPECT_EQ(body(call("export_env", {{"project", "ExportWords"}, {"environment", "development"}, {"format", word}}).text),
                  "PORT=8080\n# TOKEN=[REDACTED]")
            << word;
    for (const std::string word : {"yaml", "YML"})
        EXPECT_EQ(body(call("export_env", {{"project", "ExportWords"}, {"environment", "development"}, {"format", word}}).text),
                  "PORT: 8080\n# TOKEN: [REDACTED]")
            << word;
    // Only the header before the first blank line is cut, so the xcconfig warning that follows its
    // own blank line stays in the body.
    EXPECT_EQ(body(call("export_env", {{"project", "ExportWords"}, {"environment", "development"}, {"format", "XCCONFIG"}}).text),
              "PORT = 8080\n// TOKEN = [REDACTED]\n\n"
              "// WARNING: Secret values in xcconfig files are compiled into your app bundle\n"
              "// Consider using a .env file for runtime secrets instead");

    // A format that is not text is absent; a flag given as text counts when it reads "true".
    EXPECT_EQ(body(call("export_env",
                        {{"project", "ExportWords"}, {"environment", "development"}, {"format", 7}, {"include_secrets", "TRUE"}})
                       .text),
              "PORT=8080\nTOKEN=t0k");
    // The number 1 does not switch secrets on; only a boolean or the text "true" in any case does.
    EXPECT_EQ(body(call("export_env", {{"project", "ExportWords"}, {"environment", "development"}, {"include_secrets", 1}}).text),
              "PORT=8080\n# TOKEN=[REDACTED]");

    struct Failure {
        json arguments;
        std::string text;
    };
    // The "Nope" case shows the format is checked before the project is looked up: an unknown
    // format wins over an unknown project.
    const std::vector<Failure> failures = {
        {{{"project", "ExportWords"}, {"environment", "development"}, {"format", "toml"}},
         "Unknown format 'toml'. Use: env, json, yaml, or xcconfig"},
        {{{"project", "Nope"}, {"environment", "development"}, {"format", "TOML"}},
         "Unknown format 'TOML'. Use: env, json, yaml, or xcconfig"},
        {{{"project", "exportwords"}, {"environment", "development"}}, "Project 'exportwords' not found."},
        {{{"project", "ExportWords"}, {"environment", "stage"}}, "Environment 'stage' not found in 'ExportWords'."},
    };
    // Each of these is an answer, not an exception: isError is set and the text is exact.
    for (const auto& failure : failures) {
        const ToolResult result = call("export_env", failure.arguments);
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(result.text, failure.text);
    }
    // A missing project throws invalidParams even with a bad format too, so required parameters
    // are checked before the format.
    try {
        call("export_env", {{"environment", "development"}, {"format", "toml"}});
        ADD_FAILURE() << "no error for a missing project";
    } catch (const mcp::MCPError& error) {
        EXPECT_EQ(error.code(), mcp::MCPErrorCode::invalidParams);
        EXPECT_EQ(error.detail(), "Missing required parameter: project");
    }
}

// First call: A exists in development and is skipped, once per occurrence, so it is listed twice;
// B is new; ONLY_PROD lives only in production, so it counts as new here, giving Imported 2,
// Skipped 2.
TEST(ImportEnvTool, ConflictsOverwriteAndTheKeysOfOtherEnvironments) {
    auto project = makeProject("ImportConflicts");
    setVariable(project, "A", "old");
    setVariable(project, "ONLY_PROD", "p", false, "production");
    const json arguments = {
        {"project", "ImportConflicts"}, {"environment", "development"}, {"content", "A=1\nB=2\nA=3\nONLY_PROD=d"}};

    ToolResult result = call("import_env", arguments);
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.text, "Import results for 'ImportConflicts/development':\n  Imported: 2\n  Skipped (existing): 2\n\n"
                           "Conflicting keys (use overwrite=true to replace):\n  - A\n  - A");

    // Overwrite given as the text "True" counts. A replaces the old value (Overwritten 1); C
    // appears twice and both count as imported, with the later value 4 kept, as the export shows.
    json overwriting = arguments;
    overwriting["overwrite"] = "True";
    overwriting["content"] = "A=1\nC=3\nC=4";
    result = call("import_env", overwriting);
    EXPECT_EQ(result.text, "Import results for 'ImportConflicts/development':\n  Imported: 2\n  Overwritten: 1");
    EXPECT_EQ(body(call("export_env", {{"project", "ImportConflicts"}, {"environment", "development"}}).text),
              "A=1\nB=2\nONLY_PROD=d\nC=4");
    // Production still holds ONLY_PROD=p: the development import made a variable of its own rather
    // than touching the production one.
    EXPECT_EQ(body(call("export_env", {{"project", "ImportConflicts"}, {"environment", "production"}}).text), "ONLY_PROD=p");

    // Empty, blank, malformed JSON and comment-only content all end in the same error, with
    // overwrite on.
    for (const std::string content : {"", "  \n", "{not json}", "# only a comment"}) {
        overwriting["content"] = content;
        result = call("import_env", overwriting);
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(result.text, "No variables found in the provided content.");
    }
    result = call("import_env", {{"project", "ImportConflicts"}, {"environment", "staging"}, {"content", "A=1"}});
    EXPECT_EQ(result.text, "Environment 'staging' not found in 'ImportConflicts'.");
    EXPECT_TRUE(result.isError);
}

// Each case runs twice on fresh projects, once with allowImportAsRows(true) and once with false,
// and both the answer text and the exports of both environments must match exactly.
TEST(ImportEnvTool, NewVariablesWrittenAsRowsAnswerAndExportAsRecordsDo) {
    struct Case {
        std::string content;
        bool overwrite = false;
    };
    const std::vector<Case> cases = {
        {"A=1\nB=2\nC=3"},
        {"A=1\nB=2\nA=3\nEMPTY=\n"},
        {"EXISTING=new\nA=1\nB=2"},
        {"EXISTING=new\nA=1\nB=2", true},
        {"ELSEWHERE=dev\nA=1"},
        {"API_TOKEN=t\nA=1\nB=2"},
        {json{{"A", "1"}, {"B", "2"}, {"BAD\nKEY", "x"}, {"  ", "blank"}}.dump()},
    };
    auto& store = DataStore::shared();
    // The round number keeps project names unique across cases, since the store keeps every
    // project for the life of the process.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::vector<std::string> answers, exports;
        for (const bool asRows : {true, false}) {
            const std::string name = std::string(asRows ? "ImportRows" : "ImportRecords") + std::to_string(round);
            auto project = makeProject(name);
            setVariable(project, "EXISTING", "old");
            setVariable(project, "ELSEWHERE", "prod", false, "production");
            store.allowImportAsRows(asRows);
            const ToolResult result =
                call("import_env",
                     {{"project", name}, {"environment", "development"}, {"content", c.content}, {"overwrite", c.overwrite}});
            // Set back to true right after the call, because the store is shared by every later
            // test in the process.
            store.allowImportAsRows(true);
            EXPECT_FALSE(result.isError);
            std::string text = result.text;
            // Project names differ between the two runs, so the one occurrence in the answer
            // header is replaced before comparing.
            text.replace(text.find(name), name.size(), "<project>");
            answers.push_back(text);
            exports.push_back(body(call("export_env", {{"project", name}, {"environment", "development"}}).text) + "\n" +
                              body(call("export_env", {{"project", name}, {"environment", "production"}}).text));
        }
        EXPECT_EQ(answers[0], answers[1]);
        EXPECT_EQ(exports[0], exports[1]);
        ++round;
    }
}

// A precomposed É and an E with a combining accent must name the same key, so the import reports a
// conflict instead of adding a second variable.
TEST(ImportEnvTool, AKeyInAnotherUnicodeFormIsAConflictNotANewVariable) {
    auto project = makeProject("ImportUnicodeKeys");
    auto stored = setVariable(project, "CAF\xC3\x89", "kept"); // precomposed É
    const std::string decomposed = "CAFE\xCC\x81";             // E + combining acute accent
    json arguments = {
        {"project", "ImportUnicodeKeys"}, {"environment", "development"}, {"content", json{{decomposed, "replaced"}}.dump()}};

    // The conflict is listed under the spelling the import used, not the stored one.
    EXPECT_EQ(call("import_env", arguments).text, "Import results for 'ImportUnicodeKeys/development':\n"
                                                  "  Skipped (existing): 1\n\n"
                                                  "Conflicting keys (use overwrite=true to replace):\n  - " +
                                                      decomposed);
    EXPECT_EQ(stored->value(), "kept");

    arguments["overwrite"] = true;
    EXPECT_EQ(call("import_env", arguments).text, "Import results for 'ImportUnicodeKeys/development':\n  Overwritten: 1");
    // With overwrite the existing variable object itself takes the new value.
    EXPECT_EQ(stored->value(), "replaced");
}

// Overwriting a secret key with an imported plain value keeps it secret: the record shows
// [SECURED] and the new value lands in the secret storage.
TEST(ImportEnvTool, AKeyThatIsSecretStaysSecretWhenOverwrittenWithAPlainValue) {
    auto project = makeProject("ImportKeepsSecrets");
    auto secret = setVariable(project, "DB_HOST", "hidden", true);
    const ToolResult result = call("import_env", {{"project", "ImportKeepsSecrets"},
                                                  {"environment", "development"},
                                                  {"content", "DB_HOST=replaced\nPORT=1"},
                                                  {"overwrite", true}});
    EXPECT_EQ(result.text, "Import results for 'ImportKeepsSecrets/development':\n  Imported: 1\n  Overwritten: 1");
    EXPECT_TRUE(secret->isSecret());
    EXPECT_EQ(secret->value(), "[SECURED]");
    EXPECT_EQ(DataStore::shared().keychain().retrieve(secret->id()), "replaced");
}

// API_TOKEN and PASSWORD are the two entries expected to fail when secret writes fail, so the
// import treats them as secrets while PLAIN and OTHER stay plain.
TEST(ImportEnvTool, StoreFailuresAreCountedPerEntryAndNeverFlagged) {
    auto project = makeProject("ImportFailures");
    const json arguments = {
        {"project", "ImportFailures"}, {"environment", "development"}, {"content", "PLAIN=1\nAPI_TOKEN=t\nPASSWORD=p\nOTHER=2"}};

    // The secrets file cannot be written: both secrets fail, nothing of them is stored, the plain ones stand.
    SecureStorage::shared().failNextWrites();
    ToolResult result = call("import_env", arguments);
    // Per-entry failures are only counted under Errors; the result is never marked as an error.
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.text, "Import results for 'ImportFailures/development':\n  Imported: 2\n  Errors: 2");
    EXPECT_EQ(body(call("export_env", {{"project", "ImportFailures"}, {"environment", "development"}}).text), "PLAIN=1\nOTHER=2");

    // The save fails: every entry of the batch fails.
    DataStore::shared().context().failNextSave();
    result = call("import_env", {{"project", "ImportFailures"}, {"environment", "development"}, {"content", "X=1\nY_KEY=2"}});
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.text, "Import results for 'ImportFailures/development':\n  Errors: 2");
    EXPECT_EQ(body(call("export_env", {{"project", "ImportFailures"}, {"environment", "development"}}).text), "PLAIN=1\nOTHER=2");
}

// The directory "api/src/../" is stored under the plain path of api, and the answer names only the
// last folder.
TEST(LinkProjectTool, RecordsTheNormalisedFolderAndAnswersWithItsName) {
    makeProject("LinkMe");
    tolvo::testing::TemporaryFolder folder;
    const auto api = folder.path() / "work" / "api";
    std::filesystem::create_directories(api);
    const LinkService& links = LinkService::shared();

    ToolResult result = call("link_project", {{"project", "LinkMe"}, {"directory", (api / "src" / ".." / "").string()}});
    EXPECT_FALSE(result.isError);
    // Without a default environment the CLI hints use "prod" and "dev"; with default_env both
    // hints use that name.
    EXPECT_EQ(result.text, "Linked 'api' -> 'LinkMe' (global)\n\nNow the CLI can use:\n"
                           "  tolvo export prod  # Export to .env\n  tolvo var list --env dev");
    EXPECT_EQ(links.listGlobalLinks().at(api.string()), (LinkService::LinkConfig{"LinkMe", std::nullopt}));

    // Linking the same folder again replaces its config rather than adding a second link.
    result = call("link_project", {{"project", "LinkMe"}, {"directory", api.string()}, {"default_env", "staging"}});
    EXPECT_EQ(result.text, "Linked 'api' -> 'LinkMe' (global)\nDefault environment: staging\n\nNow the CLI can use:\n"
                           "  tolvo export staging  # Export to .env\n  tolvo var list --env staging");
    EXPECT_EQ(links.listGlobalLinks().at(api.string()), (LinkService::LinkConfig{"LinkMe", "staging"}));

    // Without a text "directory" (absent, a number) the working folder is linked; so is "" (taken
    // relative to it).
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path() / "work");
    for (const json& directory : {json(), json(42), json("")}) {
        json arguments = {{"project", "LinkMe"}};
        if (!directory.is_null()) arguments["directory"] = directory;
        // Only the first 35 characters are compared, exactly "Linked 'work' -> 'LinkMe'
        // (global)\n", since the hints after it do not vary here.
        EXPECT_EQ(call("link_project", arguments).text.substr(0, 35), "Linked 'work' -> 'LinkMe' (global)\n");
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(links.listGlobalLinks().at((folder.path() / "work").string()).projectName, "LinkMe");

    // The failed link, caused by the case-sensitive project name, must leave the global links
    // exactly as they were.
    const auto before = links.listGlobalLinks();
    result = call("link_project", {{"project", "linkme"}, {"directory", (folder.path() / "other").string()}});
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.text, "Project 'linkme' not found.");
    EXPECT_EQ(links.listGlobalLinks(), before);
}

} // namespace
} // namespace tolvo::server
