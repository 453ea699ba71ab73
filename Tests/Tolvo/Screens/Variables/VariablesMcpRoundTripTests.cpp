// The application's variable screens and tolvo-mcp meet only in the shared store file and the
// encrypted secrets file. These tests run the built tolvo-mcp against the files the screens write.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "TemporaryFolder.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Variables/VariableEditorViewModel.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"

namespace tolvo::app {
namespace {

using testing::environmentNamed;

// A home whose app-group container holds the store and the secrets, as both programs find it.
struct SharedHome {
    SharedHome() {
        std::filesystem::create_directories(container);
        // Sets the container's mode to owner read, write and execute only, before the folders and
        // the store file are created inside it.
        std::filesystem::permissions(container, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(container / "Library" / "Application Support");
        // The store is opened in the constructor body, after every member below has been
        // initialized, so the Application Support folder already exists when the store file is
        // opened there.
        store = std::make_unique<ModelContainer>(
            ModelConfiguration::file(container / "Library" / "Application Support" / "default.store"));
    }
    // A const accessor that still hands out the mutable main context through the pointer; each
    // step of a test reads and writes through this one context.
    ModelContext& context() const { return store->mainContext(); }

    // The home is declared first because the container path's initializer calls home.path(), and
    // members are initialized in declaration order.
    tolvo::testing::TemporaryHome home;
    std::filesystem::path container = home.path() / ".local" / "share" / "group.com.mossgatelabs.tolvo";
    // The application's keyring is in memory here; tolvo-mcp finds no keyring (no session bus) and
    // reads the encrypted file the application also writes.
    platform::MemoryKeyring keyring;
    // secureStorage needs the container path, and keychain needs both keyring and secureStorage,
    // so these declarations must stay after the members they use.
    SecureStorage secureStorage{container};
    KeychainService keychain{keyring, secureStorage};
    std::unique_ptr<ModelContainer> store;
    ManualBackgroundWork background{true};
};

// Runs tolvo-mcp once with the given tool calls and returns each call's text by request id.
std::map<int, QString> callTools(const std::vector<std::pair<QString, QJsonObject>>& calls) {
    // The server inherits this process's environment as it stands at the time of the call.
    QProcess server;
    server.setProgram(QStringLiteral(TOLVO_MCP_BINARY));
    server.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    server.start();
    // The checks here are EXPECT, not ASSERT, because gtest's fatal assertions need a void
    // function; on failure this goes on and may return an empty map, and the test's at() then
    // throws.
    EXPECT_TRUE(server.waitForStarted(5000));
    // Each message is written as one compact JSON object followed by a newline, one request per
    // line.
    const auto send = [&server](const QJsonObject& message) {
        server.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    };
    // The initialize request takes id 0, so its reply is dropped below and cannot collide with a
    // tool call's id.
    send({{"jsonrpc", "2.0"},
          {"id", 0},
          {"method", "initialize"},
          {"params", QJsonObject{{"protocolVersion", "2025-03-26"},
                                 {"capabilities", QJsonObject{}},
                                 {"clientInfo", QJsonObject{{"name", "round-trip"}, {"version", "1"}}}}}});
    // This notification has no id, so no reply to it is matched.
    send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    // Tool calls are numbered from 1 in the order given, so texts.at(1) answers calls[0],
    // texts.at(2) answers calls[1], and so on.
    int id = 1;
    for (const auto& [name, arguments] : calls)
        send({{"jsonrpc", "2.0"},
              {"id", id++},
              {"method", "tools/call"},
              {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}});
    // Closing stdin ends the server's input; all replies are read only after it exits, with a wait
    // of up to ten seconds.
    server.closeWriteChannel();
    EXPECT_TRUE(server.waitForFinished(10000));
    std::map<int, QString> texts;
    // The final empty piece after the last newline, and any line that is not a JSON object, parse
    // to an empty object without an id and are skipped.
    for (const QByteArray& line : server.readAllStandardOutput().split('\n')) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        if (!reply.contains("id") || reply["id"].toInt() == 0) continue;
        // A reply without result content, such as a JSON-RPC error, yields its error message;
        // otherwise the first content item's text is used, and an empty string results if neither
        // is present.
        const QJsonArray content = reply["result"].toObject()["content"].toArray();
        texts[reply["id"].toInt()] =
            content.isEmpty() ? reply["error"].toObject()["message"].toString() : content.first().toObject()["text"].toString();
    }
    return texts;
}

// The project is always "Web"; the key is left out when empty, so list_variables receives only
// project and environment.
QJsonObject where(const QString& environment, const QString& key = {}) {
    QJsonObject arguments{{"project", "Web"}, {"environment", environment}};
    if (!key.isEmpty()) arguments["key"] = key;
    return arguments;
}

TEST(VariablesMcpRoundTrip, WhatTheEditorStoresReadsBackThroughTolvoMcp) {
    SharedHome shared;
    auto project = Project::create("Web", std::string(Project::defaultColorHex), "folder.fill");
    shared.context().insert(project);
    EnvironmentGroup::createDefaults(project, &shared.context());
    // Saved before any editor opens, so the project and its environments are already in the store
    // file.
    shared.context().save();
    const auto dev = environmentNamed(*project, "development");
    const auto prod = environmentNamed(*project, "production");

    // Created in the editor: a secret shared by development and production, with notes.
    VariableEditorViewModel create(shared.context(), &shared.keychain, shared.background, project, dev, nullptr);
    // The fetch below finds this variable under API_TOKEN, so the key that ends up stored is not
    // the text as typed.
    create.setKeyTyped("api token");
    create.setSecret(true);
    create.setValue("first-value");
    create.setNotes("rotate monthly");
    // Adding production to the development variable is what makes tolvo-mcp report it as shared
    // and return the same text from production.
    create.toggleEnvironment(prod->id());
    create.save();
    // And a plain one in development only.
    VariableEditorViewModel plain(shared.context(), &shared.keychain, shared.background, project, dev, nullptr);
    plain.setKeyTyped("PLAIN_URL");
    plain.setValue("https://example.test");
    plain.save();

    // Edited: a new secret value.
    FetchDescriptor<Variable> byKey;
    byKey.predicate = [](const Variable& v) { return v.key() == "API_TOKEN"; };
    const auto token = shared.context().fetch(byKey).front();
    // Passing the fetched variable opens the editor on it; the two checks confirm the secret value
    // was read back through the keychain before it is overwritten.
    VariableEditorViewModel edit(shared.context(), &shared.keychain, shared.background, project, dev, token);
    ASSERT_TRUE(edit.isLoaded());
    ASSERT_EQ(edit.value(), "first-value");
    edit.setValue("second-value");
    edit.save();

    // All five calls go to a single server run; their ids 1 to 5 follow this list's order.
    const auto texts = callTools({
        {"get_variable", where("development", "API_TOKEN")},
        {"get_variable", where("production", "API_TOKEN")},
        {"get_variable", where("preview", "API_TOKEN")},
        {"list_variables", where("development")},
        {"get_variable", where("development", "PLAIN_URL")},
    });
    EXPECT_EQ(texts.at(1), "API_TOKEN=second-value\nSecret: yes\nShared: yes\nNotes: rotate monthly");
    EXPECT_EQ(texts.at(2), texts.at(1));
    EXPECT_NE(texts.at(3).indexOf("not found"), -1) << texts.at(3).toStdString();
    // In the listing, secrets show as [SECRET] with their flags, notes follow on an indented "#"
    // line, and the header counts both variables.
    EXPECT_EQ(texts.at(4), "Variables in 'Web/development' (2):\n"
                           "  API_TOKEN=[SECRET] [secret, shared]\n"
                           "    # rotate monthly\n"
                           "  PLAIN_URL=https://example.test");
    // With no notes set, the reply has no Notes line.
    EXPECT_EQ(texts.at(5), "PLAIN_URL=https://example.test\nSecret: no\nShared: no");
}

TEST(VariablesMcpRoundTrip, AVariableSetThroughTolvoMcpAppearsInTheOpenListWithinTwoSeconds) {
    SharedHome shared;
    auto project = Project::create("Web", std::string(Project::defaultColorHex), "folder.fill");
    shared.context().insert(project);
    EnvironmentGroup::createDefaults(project, &shared.context());
    shared.context().save();
    const auto dev = environmentNamed(*project, "development");

    VariableViewModel variables(&shared.keychain, shared.background, nullptr);
    VariablesListViewModel list(shared.context(), variables, project, dev);
    // The application's watcher, at its own interval.
    StoreWatcher watcher(shared.context());
    ASSERT_TRUE(list.showsEmptyState());

    // The clock starts before tolvo-mcp is launched, so the two-second limit includes the server's
    // own run.
    QElapsedTimer elapsed;
    elapsed.start();
    auto arguments = where("development", "FROM_MCP");
    arguments["value"] = "hello";
    const auto texts = callTools({{"set_variable", arguments}});
    ASSERT_EQ(texts.at(1), "Set FROM_MCP=hello in 'Web/development'");
    while (list.sectionTitles() != QStringList{"F"} && elapsed.elapsed() < 2000) QTest::qWait(20);
    EXPECT_EQ(list.sectionTitles(), QStringList{"F"});
    ASSERT_EQ(list.sections().size(), 1u);
    // The list shows the value tolvo-mcp set, "hello", under the section named by the key's first
    // letter.
    EXPECT_EQ(list.sections().front().variables.front()->value(), "hello");
}

} // namespace
} // namespace tolvo::app
