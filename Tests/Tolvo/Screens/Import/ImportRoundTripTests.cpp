// An environment exported by the built tolvo-mcp (secrets included) and imported through the import
// sheet into an empty environment gives the same keys, values and secret states.
#include <map>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <gtest/gtest.h>

#include "TestDoubles/ShellEnvironment.hpp"
#include "ImportTestSupport.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "Tolvo/Screens/Import/ImportSheet.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"

namespace tolvo::app {
namespace {

using testing::FakeSingleShotTimer;
using testing::ImportFixture;

// Expected outcome for one key: the text the import must store, and whether the variable must come
// back as a secret.
struct Source {
    std::string value;
    bool secret;
};

// The values cover what the formats must carry: blanks at either end, quotes of both kinds, "#", "=",
// backslashes, line breaks, non-ASCII text, an empty value and texts a YAML reader would take for
// numbers or booleans.
const std::map<std::string, Source>& sourceVariables() {
    // The function-local static is built once and shared by the setup and the checks. Being a
    // std::map, it iterates in key order. Its size, 14 here, is the count in the expected "14
    // imported" summary.
    static const std::map<std::string, Source> variables{
        {"PLAIN", {"hello world", false}},
        {"PADDED", {"  spaced  ", false}},
        {"QUOTES", {"say \"hi\" and 'bye'", false}},
        {"HASH", {"value # not a comment", false}},
        {"EQUALS", {"a=b=c", false}},
        {"BACKSLASH", {"C:\\path\\to", false}},
        {"MULTILINE", {"line one\nline two", false}},
        {"UNICODE", {"caf\xC3\xA9 \xE2\x9C\x93", false}},
        {"EMPTY", {"", false}},
        {"NUMBER", {"5432", false}},
        {"BOOLEAN_TEXT", {"true", false}},
        {"API_TOKEN", {"t0k3n-with-$pecial", true}},
        {"DB_PASSWORD", {"p@ss \"word\"\nsecond line", true}},
        {"SIGNING_SECRET", {"  secret with blanks ", true}},
    };
    return variables;
}

// Starts the server binary and writes three newline-separated JSON-RPC messages to its input.
// These are initialize, the initialized notification and a tools/call with id 2. It then closes
// the input, waits for the process to exit, and scans its output lines for the reply with id 2. It
// returns the text of that reply's first content item, or an empty string after a recorded failure
// when no such reply appears.
std::string exportWithServer(const std::string& format) {
    QProcess server;
    server.start(QStringLiteral(TOLVO_MCP_BINARY), {});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(server.waitForStarted(10'000));
    const QJsonObject call{{"jsonrpc", "2.0"},
                           {"id", 2},
                           {"method", "tools/call"},
                           {"params", QJsonObject{{"name", "export_env"},
                                                  {"arguments", QJsonObject{{"project", "Round Trip"},
                                                                            {"environment", "development"},
                                                                            {"format", QString::fromStdString(format)},
                                                                            {"include_secrets", true}}}}}};
    // The initialize request has to come before the tool call. The notification carries no id, so
    // it gets no reply to match.
    const QByteArray requests =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"round-trip","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n" +
        QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n";
    server.write(requests);
    // Gives the server end of input, so it can run out of requests and exit, letting
    // waitForFinished return.
    server.closeWriteChannel();
    EXPECT_TRUE(server.waitForFinished(20'000));
    for (const QByteArray& line : server.readAllStandardOutput().split('\n')) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        // Lines that are empty or not JSON parse to an empty object, whose id reads as 0. The
        // initialize reply has id 1. Both are skipped.
        if (reply.value("id").toInt() != 2) continue;
        const QJsonObject result = reply.value("result").toObject();
        EXPECT_FALSE(result.value("isError").toBool()) << line.toStdString();
        return result.value("content").toArray().at(0).toObject().value("text").toString().toStdString();
    }
    ADD_FAILURE() << "no reply to the export";
    return {};
}

TEST(ImportRoundTrip, ServerExportImportedThroughTheSheet) {
    {
        // The project is created under the same name and environment that the export call asks
        // for. The test relies on the server finding it there.
        DataStore& store = DataStore::shared();
        auto project = store.createProject("Round Trip", "folder.fill", {{"development", "hammer.fill"}});
        auto environment = store.getEnvironment("development", *project);
        for (const auto& [key, source] : sourceVariables())
            store.setVariable(key, source.value, source.secret, std::nullopt, {environment}, *project);
    }
    // Each format is exported and imported on its own. Each pass builds a fresh ImportFixture, so
    // the target environment starts empty and no entry can conflict.
    for (const std::string format : {"env", "json", "yaml"}) {
        SCOPED_TRACE(format);
        const std::string exported = exportWithServer(format);
        ASSERT_FALSE(exported.empty());

        ImportFixture f;
        AppServices services;
        services.modelContext = &f.context();
        services.keychain = &f.keychain;
        services.background = &f.background;
        // The sheet gets a fake timer and the fixture's clipboard, so the paste below reads the
        // exported text without a real clipboard.
        ImportSheet sheet(services, f.project, f.development, std::make_unique<FakeSingleShotTimer>(), f.clipboard.get());
        f.clipboard->content = QString::fromStdString(exported);
        // Pasting starts a parse on the fixture's background runner, and the first runAll lets it
        // finish. startImport then queues the import routine, which the second runAll drives to
        // its end.
        sheet.viewModel()->pasteFromClipboard();
        f.background.runAll();
        sheet.viewModel()->startImport();
        f.background.runAll();
        ASSERT_TRUE(sheet.viewModel()->importResult());
        // With an empty environment, every source variable must be stored as new, with no skips,
        // overwrites or errors.
        EXPECT_EQ(sheet.viewModel()->importResult()->summary(), std::to_string(sourceVariables().size()) + " imported")
            << exported;

        std::map<std::string, Source> imported;
        for (const auto& variable : f.project->variables(f.development->id())) {
            // A secret record does not hold its real text in value(), so the text is read back
            // through secretOf. If the secret is lost, "<missing>" makes it show as a value
            // mismatch.
            const std::string value = variable->isSecret() ? f.secretOf(*variable).value_or("<missing>") : variable->value();
            imported[variable->key()] = {value, variable->isSecret()};
        }
        // The count is checked first because imported[key] below would insert an empty entry for a
        // missing key rather than fail.
        ASSERT_EQ(imported.size(), sourceVariables().size()) << exported;
        for (const auto& [key, source] : sourceVariables()) {
            EXPECT_EQ(imported[key].value, source.value) << key << "\n" << exported;
            EXPECT_EQ(imported[key].secret, source.secret) << key;
        }
    }
}

} // namespace
} // namespace tolvo::app
