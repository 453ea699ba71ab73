// list_variables and export_env answer a program that has not read the project's variables from the
// file, without making records; a program that read them, or holds an unsaved change, answers from
// memory. Both must give the same text for every option the tools take.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "Platform/MemoryKeyring.hpp"
#include "Platform/Sqlite.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "TemporaryFolder.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

namespace tolvo::server {
namespace {

using nlohmann::json;

// One program's store over shared files: the store file, the secrets file and the keyring.
struct Program {
    Program(const std::filesystem::path& folder, platform::MemoryKeyring& keyring)
        : storage(folder), keychain(keyring, storage), store(ModelConfiguration::file(folder / "default.store"), keychain) {}
    SecureStorage storage;
    KeychainService keychain;
    DataStore store;
};

// Writes, through the records as an older build or another program could, a variable that the store's
// own setVariable would not make (a refused key, a second one of a key, a chosen order).
void writeRaw(DataStore& store, const std::shared_ptr<Project>& project, const std::string& key, const std::string& value,
              std::int64_t order, const std::vector<std::string>& environments) {
    std::set<Uuid> ids;
    for (const auto& name : environments) ids.insert(store.getEnvironment(name, *project)->id());
    auto variable = Variable::create(key, value, false, std::nullopt, order, ids, project->id());
    variable->setProject(project);
    store.context().save();
}

// "Odd": the three usual environments; plain, shared and secret variables with and without notes, keys
// and values that every format has to escape or leave out, equal orders and orders against the row
// order. "Empty": environments only.
void fill(DataStore& store) {
    auto project = store.createProject(
        "Odd", "folder.fill", {{"development", "hammer.fill"}, {"preview", "eye.fill"}, {"production", "shippingbox.fill"}});
    const auto env = [&](const char* name) { return store.getEnvironment(name, *project); };
    const auto set = [&](const std::string& key, const std::string& value, bool secret, std::optional<std::string> notes,
                         std::vector<std::shared_ptr<EnvironmentGroup>> environments) {
        store.setVariable(key, value, secret, std::move(notes), environments, *project);
    };
    set("PORT", "8080", false, std::nullopt, {env("development")});
    set("API_KEY", "s3cr=t \"x\"\nline two", true, "rotate monthly", {env("development"), env("production")});
    set("SHARED", "both", false, "", {env("development"), env("production")});
    set("ONLY_PRODUCTION", "p", false, "in production # only", {env("production")});
    set("TOKEN", "", true, std::nullopt, {env("production")});
    const std::vector<std::pair<std::string, std::string>> odd = {
        {"A B", "spaced key"},
        {"X=Y", "equals in key"},
        {"#HASH", "hash key"},
        {"1", "number key"},
        {"true", "yes"},
        {"\xE2\x84\xAA"
         "ELVIN",
         "kelvin sign"},
        {"CAFE\xCC\x81", "decomposed"},
        {"lower_case", "  padded  "},
        {"MULTI", "line one\nline two\r\n"},
        {"QUOTES", "it's \"quoted\" \\ back"},
        {"REFS", "$(HOME) ${USER} $PATH a//b"},
        {"EMPTY", ""},
        {"TAB", "a\tb"},
    };
    for (const auto& [key, value] : odd) set(key, value, false, std::nullopt, {env("development"), env("preview")});
    // JSON gives "{}" for an environment holding it.
    set("BYTES_\xFF", "not UTF-8 \xFE", false, std::nullopt, {env("preview")});
    // An equal order keeps the row order; a lower one goes first whatever its row.
    writeRaw(store, project, "TWICE", "first", 3, {"development"});
    writeRaw(store, project, "TWICE", "second", 3, {"development"});
    writeRaw(store, project, "EARLY", "written last, ordered first", -1, {"development", "preview"});
    // One key twice with its orders against its rows: JSON keeps the one last in order.
    writeRaw(store, project, "DUE", "written first, ordered last", 50, {"development"});
    writeRaw(store, project, "DUE", "written last, ordered first", -2, {"development"});
    writeRaw(store, project, "", "empty key", 2, {"development"});
    writeRaw(store, project, "BAD\x01KEY", "control character", 2, {"development"});
    writeRaw(store, project, "ZERO_WIDTH\xE2\x80\x8B", "format character", 40, {"preview"});
    store.createProject("Empty", "folder.fill", {{"development", "hammer.fill"}});
}

// Every option of both tools over both projects, failures included.
std::vector<std::pair<std::string, json>> calls() {
    std::vector<std::pair<std::string, json>> result;
    for (const char* environment : {"development", "preview", "production", "DEVELOPMENT"}) {
        const json place = {{"project", "Odd"}, {"environment", environment}};
        for (const json& options :
             {json::object(), json{{"include_secrets", true}}, json{{"filter", "e"}},
              json{{"filter", "KEY"}, {"include_secrets", true}}, json{{"filter", "zzz"}}, json{{"filter", ""}}}) {
            json arguments = place;
            arguments.update(options);
            result.emplace_back("list_variables", arguments);
        }
        for (const char* format : {"env", "json", "yaml", "xcconfig"})
            for (const bool secrets : {false, true}) {
                json arguments = place;
                arguments.update({{"format", format}, {"include_secrets", secrets}});
                result.emplace_back("export_env", arguments);
            }
    }
    result.emplace_back("list_variables", json{{"project", "Empty"}, {"environment", "development"}});
    for (const char* format : {"env", "json", "yaml", "xcconfig"})
        result.emplace_back("export_env", json{{"project", "Empty"}, {"environment", "development"}, {"format", format}});
    result.emplace_back("list_variables", json{{"project", "Nope"}, {"environment", "development"}});
    result.emplace_back("export_env", json{{"project", "Odd"}, {"environment", "staging"}});
    result.emplace_back("export_env", json{{"project", "Odd"}, {"environment", "development"}, {"format", "toml"}});
    return result;
}

// The answers to every call, the export header's date line taken out (it changes with the clock).
std::vector<std::string> answers(DataStore& store) {
    std::vector<std::string> result;
    for (const auto& [tool, arguments] : calls()) {
        const ToolResult answer =
            TolvoMCPServer::handleToolCall(tool, ToolArguments(arguments), [&]() -> DataStore& { return store; });
        std::string text = answer.text;
        if (text.starts_with("# Generated by Tolvo\n") || text.starts_with("// Generated by Tolvo\n")) {
            const auto dateStart = text.find('\n') + 1;
            text.erase(dateStart, text.find('\n', dateStart) - dateStart);
        }
        result.push_back(tool + " " + arguments.dump() + (answer.isError ? " failed:\n" : ":\n") + text);
    }
    return result;
}

// Answer by answer, so a failure shows only the calls that differ.
void expectSameAnswers(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected[i]);
}

class ListingFromTheFile : public ::testing::Test {
protected:
    ListingFromTheFile() {
        Program writer(folder.path(), keyring);
        fill(writer.store);
    }
    std::unique_ptr<Program> fresh() { return std::make_unique<Program>(folder.path(), keyring); }
    static bool variablesRead(Program& program) {
        return program.store.context().isListRead(*program.store.getProject("Odd"), Project::Key::variables);
    }

    tolvo::testing::TemporaryFolder folder;
    platform::MemoryKeyring keyring;
};

TEST_F(ListingFromTheFile, AnswersAsTheReadListDoesWithoutMakingRecords) {
    auto read = fresh();
    ASSERT_FALSE(read->store.getProject("Odd")->variables().empty());
    ASSERT_TRUE(variablesRead(*read));
    const std::vector<std::string> expected = answers(read->store);
    // The reading itself must show what it claims to: secrets, notes, sharing, the refused keys' notes.
    const std::string all = [&] {
        std::string joined;
        for (const auto& answer : expected) joined += answer + "\n";
        return joined;
    }();
    for (const char* shown : {"API_KEY=s3cr=t", "[secret, shared]", "# rotate monthly", "Not exported: the key \"\"",
                              "Not exported: the key \"A B\"", "\"TWICE\" : \"second\"", "No variables in 'Empty/development'."})
        EXPECT_NE(all.find(shown), std::string::npos) << shown;

    struct Case {
        const char* name;
        std::function<void(Program&)> before;
        bool readsList;
    };
    const std::vector<Case> cases = {
        {"nothing read", [](Program&) {}, false},
        {"one variable read by a get",
         [](Program& program) {
             auto project = program.store.getProject("Odd");
             ASSERT_NE(program.store.getVariable("PORT", *program.store.getEnvironment("development", *project), *project),
                       nullptr);
         },
         false},
        {"the list read", [](Program& program) { (void)program.store.getProject("Odd")->variables(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto program = fresh();
        c.before(*program);
        const auto inMemoryBefore = program->store.context().fetchInMemory<Variable>().size();
        expectSameAnswers(answers(program->store), expected);
        EXPECT_EQ(variablesRead(*program), c.readsList);
        if (!c.readsList) {
            EXPECT_EQ(program->store.context().fetchInMemory<Variable>().size(), inMemoryBefore);
        }
    }
}

// An unsaved change of a variable read by a get, in a list not read: memory holds the truth, so the
// answers are those of the file once the same change is saved.
TEST_F(ListingFromTheFile, AnUnsavedChangeIsAnsweredFromMemory) {
    auto changed = fresh();
    auto project = changed->store.getProject("Odd");
    auto variable = changed->store.getVariable("SHARED", *changed->store.getEnvironment("development", *project), *project);
    ASSERT_NE(variable, nullptr);
    const auto before = answers(fresh()->store);
    variable->setValue("changed, unsaved");
    variable->setNotes("a note");
    ASSERT_TRUE(changed->store.context().hasChanges());
    const auto unsaved = answers(changed->store);
    EXPECT_NE(unsaved, before);

    changed->store.context().save();
    expectSameAnswers(answers(fresh()->store), unsaved);
}

// A program keeps the rows it listed and lists again from them: every write since, by another program
// or by itself, must show in its next answers as in a new program's.
TEST_F(ListingFromTheFile, ListingAgainShowsEveryWriteSince) {
    auto program = fresh();
    Program writer(folder.path(), keyring);
    auto project = writer.store.getProject("Odd");
    const auto env = [&](const char* name) { return writer.store.getEnvironment(name, *project); };

    const struct {
        const char* name;
        std::function<void()> write;
    } writes[] = {
        {"another program changes a value and notes",
         [&] { writer.store.setVariable("PORT", "9999", false, "moved", {env("development")}, *project); }},
        {"another program adds one",
         [&] { writer.store.setVariable("NEW_ONE", "fresh", false, std::nullopt, {env("preview")}, *project); }},
        {"another program deletes one",
         [&] { writer.store.deleteVariable(*writer.store.getVariable("TAB", *env("development"), *project)); }},
        {"another program makes one secret",
         [&] { writer.store.setVariable("SHARED", "hidden now", true, std::nullopt, {env("production")}, *project); }},
        {"another program's write of the row alone",
         [&] {
             auto db = platform::SqliteDatabase::open((folder.path() / "default.store").string(), SQLITE_OPEN_READWRITE);
             db.execute(R"(UPDATE "Variable" SET "value" = 'raw write' WHERE "key" = 'EMPTY')");
         }},
        {"the program itself sets one",
         [&] {
             const auto answer = TolvoMCPServer::handleToolCall(
                 "set_variable",
                 ToolArguments(json{{"project", "Odd"}, {"environment", "preview"}, {"key", "OWN"}, {"value", "mine"}}),
                 [&]() -> DataStore& { return program->store; });
             ASSERT_FALSE(answer.isError) << answer.text;
         }},
    };
    (void)answers(program->store);
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        w.write();
        const auto expected = answers(fresh()->store);
        expectSameAnswers(answers(program->store), expected);
    }
}

} // namespace
} // namespace tolvo::server
