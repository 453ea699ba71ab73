// A file saved from the export sheet, imported by tolvo-mcp's import_env into an empty environment,
// gives back the same keys and values. The server runs as its own process over a private HOME, as
// an assistant would start it.
#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include "ExportTestSupport.hpp"
#include "Tolvo/Screens/Export/ExportSheet.hpp"
#include "Tolvo/Screens/Export/ExportViewModel.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;
using exporttest::ExportEnvironment;
using exporttest::findWidget;
using nlohmann::json;

// Runs tolvo-mcp over `home` with the given tool calls after the handshake; the text of each call's
// result, in order.
std::vector<std::string> callTools(const fs::path& home, const std::vector<std::pair<std::string, json>>& calls) {
    std::string input;
    input += json{{"jsonrpc", "2.0"},
                  {"id", 0},
                  {"method", "initialize"},
                  {"params",
                   {{"protocolVersion", "2025-06-18"},
                    {"capabilities", json::object()},
                    {"clientInfo", {{"name", "export-round-trip"}, {"version", "1.0.0"}}}}}}
                 .dump() +
             "\n";
    input += json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump() + "\n";
    int id = 1;
    for (const auto& [tool, arguments] : calls)
        input += json{{"jsonrpc", "2.0"},
                      {"id", id++},
                      {"method", "tools/call"},
                      {"params", {{"name", tool}, {"arguments", arguments}}}}
                     .dump() +
                 "\n";

    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    QProcessEnvironment environment;
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("PATH", "/usr/bin:/bin");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral(TOLVO_MCP_BINARY), {});
    EXPECT_TRUE(server.waitForStarted(10000));
    server.write(QByteArray::fromStdString(input));
    server.closeWriteChannel();
    EXPECT_TRUE(server.waitForFinished(30000));

    std::map<int, std::string> texts;
    for (const QByteArray& line : server.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const json reply = json::parse(line.toStdString());
        if (reply.value("id", 0) == 0) continue;
        EXPECT_TRUE(reply.contains("result")) << reply.dump();
        if (reply.contains("result")) texts[reply["id"].get<int>()] = reply["result"]["content"][0]["text"].get<std::string>();
    }
    std::vector<std::string> out;
    for (int i = 1; i < id; ++i) out.push_back(texts[i]);
    return out;
}

class ExportRoundTripTest : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(ExportRoundTripTest, ASavedFileImportsBackToTheSameKeysAndValues) {
    const ExportFormat format = GetParam();
    ExportEnvironment environment;
    auto project = environment.makeProject("web", {"production"});
    auto production = environment.environment(project, "production");
    const std::map<std::string, std::string> variables = {
        {"PORT", "8080"},
        {"API_URL", "https://api.example.com/v1?page=2&sort=name"},
        {"GREETING", "hello world"},
        {"QUOTED", "say \"hi\""},
        {"HASH", "a#b"},
        {"EMPTY_LOOKING", "-"},
        {"ACCENTED", "se\u00f1or"},
        {"MULTI_LINE", "line one\nline two"},
        {"PADDED", "  padded  "},
    };
    for (const auto& [key, value] : variables) environment.addVariable(project, {production}, key, value);
    environment.addVariable(project, {production}, "API_TOKEN", "t0k3n-value", true);

    NavigationStack stack;
    stack.setRootPage(new Page(environment.services()));
    auto* page = new ExportSheet(project, production, environment.services());
    stack.push(page);
    auto* picker = findWidget<QComboBox>(page, "exportFormatPicker");
    picker->setCurrentIndex(picker->findData(static_cast<int>(format)));
    findWidget<QCheckBox>(page, "includeSecretValuesSwitch")->setChecked(true);
    environment.background.runAll();
    const fs::path saved = environment.folder.path() / ("saved." + std::string(fileExtension(format)));
    environment.fileDialogs.scriptNextPath(QString::fromStdString(saved.string()));
    findWidget<QPushButton>(page, "exportSaveButton")->click();
    environment.background.runAll();
    const std::string content = exporttest::contentsOf(saved);
    ASSERT_NE(content.find("t0k3n-value"), std::string::npos) << content;

    tolvo::testing::TemporaryFolder home;
    const auto replies =
        callTools(home.path(),
                  {
                      {"create_project", {{"name", "RoundTrip"}}},
                      {"import_env", {{"project", "RoundTrip"}, {"environment", "development"}, {"content", content}}},
                      {"export_env",
                       {{"project", "RoundTrip"}, {"environment", "development"}, {"format", "json"}, {"include_secrets", true}}},
                  });
    ASSERT_EQ(replies.size(), 3u);
    std::map<std::string, std::string> imported;
    try {
        imported = json::parse(replies[2]).get<std::map<std::string, std::string>>();
    } catch (const std::exception& error) {
        FAIL() << error.what() << "\n" << replies[1] << "\n" << replies[2];
    }

    std::map<std::string, std::string> expected = variables;
    expected["API_TOKEN"] = "t0k3n-value";
    EXPECT_EQ(imported, expected) << "saved file:\n" << content << "\nimport: " << replies[1];
}

INSTANTIATE_TEST_SUITE_P(EachReadableFormat, ExportRoundTripTest,
                         ::testing::Values(ExportFormat::dotenv, ExportFormat::json, ExportFormat::yaml),
                         [](const auto& format) { return std::string(fileExtension(format.param)); });

} // namespace
} // namespace tolvo::app
