#include <fstream>
#include <memory>
#include <sys/stat.h>

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "FileTestSupport.hpp"
#include "SettingsTestSupport.hpp"
#include "Tolvo/Screens/Settings/MCPSettingsSheet.hpp"
#include "Tolvo/Screens/Settings/MCPSettingsViewModel.hpp"
#include "Tolvo/UI/SettingsForm.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::findByName;
using tolvo::testing::modeOf;

void writeFile(const fs::path& path, const std::string& text, mode_t mode) {
    fs::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << text; }
    ::chmod(path.c_str(), mode);
}

json readJson(const fs::path& path) {
    const auto text = platform::readWholeFile(path);
    EXPECT_TRUE(text.has_value()) << path;
    return text ? json::parse(*text) : json();
}

class MCPSettingsSheetTest : public ::testing::Test {
protected:
    fs::path home() const { return env.home.path(); }
    fs::path configFile() const { return home() / ".claude.json"; }
    fs::path programFolder() const { return home() / "Programs" / "My Tools"; }

    void installClaude() { fs::create_directories(home() / ".claude"); }
    fs::path installServer() {
        const fs::path program = programFolder() / "tolvo-mcp";
        writeFile(program, "#!/bin/sh\n", 0755);
        return program;
    }
    QString serverPath() const { return QString::fromStdString((programFolder() / "tolvo-mcp").string()); }

    // Only the folders the test sets up are searched: never the build folder or the system's.
    MCPAutoConfig::Environment environment() const {
        return MCPAutoConfig::Environment{
            .homeDirectory = home(),
            .applicationDirectory = programFolder(),
            .systemCandidate = home() / "no-such-folder" / "tolvo-mcp",
            .searchPath = "",
            .preferences = env.preferences,
            .requestFolder = {},
            .log = {},
        };
    }

    MCPSettingsSheet& sheet() {
        if (!sheet_) sheet_ = std::make_unique<MCPSettingsSheet>(env.services(), environment(), env.timers.factory());
        return *sheet_;
    }
    MCPSettingsSheet& reopen() {
        sheet_.reset();
        return sheet();
    }
    template <class Widget = QWidget>
    Widget* widget(const char* name) {
        return findByName<Widget>(&sheet(), QString::fromLatin1(name));
    }
    QString labelText(const char* name) {
        auto* label = widget<QLabel>(name);
        return label->isVisibleTo(&sheet()) ? label->text() : QString();
    }
    bool shown(const char* name) { return widget(name)->isVisibleTo(&sheet()); }
    bool enabled(const char* name) { return widget(name)->isEnabled(); }
    Tone statusTone() { return static_cast<Tone>(widget<QLabel>("mcpStatusIcon")->property("tone").toInt()); }
    QString statusSymbol() { return widget<QLabel>("mcpStatusIcon")->property("symbol").toString(); }

    testing::SettingsEnvironment env;
    std::unique_ptr<MCPSettingsSheet> sheet_;
};

TEST_F(MCPSettingsSheetTest, EachStatusShowsItsTextsAndButtons) {
    struct Case {
        const char* name;
        bool claude;
        bool server;
        bool registered;
        const char* status;
        const char* symbol;
        Tone tone;
        const char* claudeState;
        bool configureShown, configureEnabled, copyShown, removeShown;
        QString footer;
    };
    const QString configureFooter =
        "Configures tolvo-mcp as an MCP server in Claude Code, allowing Claude to read your projects, environments, "
        "and variables directly.";
    const QString binaryFooter = "The tolvo-mcp binary was not found. Rebuild the app or install it manually.";
    const QString installFooter =
        "Install Claude Code (https://docs.anthropic.com/en/docs/claude-code) to use the MCP integration.";
    const Case cases[] = {
        {"found, not registered", true, true, false, "Not configured", "terminal", Tone::orange, "Detected", true, true, true,
         false, configureFooter},
        {"assistant missing", false, true, false, "Claude Code not detected", "xmark.circle", Tone::secondary, "Not Found", true,
         false, true, false, installFooter},
        {"server missing", true, false, false, "Binary not found", "exclamationmark.triangle", Tone::red, "Detected", true, false,
         false, false, binaryFooter},
        {"neither", false, false, false, "Claude Code not detected", "xmark.circle", Tone::secondary, "Not Found", true, false,
         false, false, binaryFooter},
        {"registered", true, true, true, "Configured and ready", "checkmark.seal.fill", Tone::green, "Detected", false, false,
         true, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home() / ".claude");
        fs::remove_all(programFolder());
        fs::remove(configFile());
        if (c.claude) installClaude();
        if (c.server) installServer();
        if (c.registered)
            writeFile(
                configFile(),
                json{{"mcpServers", {{"tolvo", {{"command", serverPath().toStdString()}, {"args", json::array()}}}}}}.dump(),
                0600);
        reopen();

        EXPECT_EQ(labelText("mcpStatusText"), c.status);
        EXPECT_EQ(statusSymbol(), c.symbol);
        EXPECT_EQ(statusTone(), c.tone);
        EXPECT_EQ(shown("mcpConfiguredCheckmark"), c.registered);
        EXPECT_EQ(labelText("claudeCodeState"), c.claudeState);
        EXPECT_EQ(shown("binaryPathRow"), c.server);
        if (c.server) {
            EXPECT_EQ(labelText("binaryPathText"), serverPath());
        }
        EXPECT_EQ(labelText("configFileText"), "~/.claude.json");
        EXPECT_EQ(shown("configureButton"), c.configureShown);
        EXPECT_EQ(enabled("configureButton"), c.configureEnabled);
        EXPECT_EQ(shown("copySetupCommandButton"), c.copyShown);
        EXPECT_EQ(shown("removeConfigurationButton"), c.removeShown);
        EXPECT_EQ(labelText("actionsFooter"), c.footer);
    }
}

TEST_F(MCPSettingsSheetTest, UntilTheFirstCheckAnswersTheSheetShowsNotConfiguredAndTheCheckRunsInTheBackground) {
    installClaude();
    installServer();
    testing::SettingsEnvironment held(false);
    MCPSettingsSheet page(held.services(), environment(), held.timers.factory());
    EXPECT_EQ(held.background.pending(), 1) << "the status is read on the worker";
    EXPECT_EQ(findByName<QLabel>(&page, "mcpStatusText")->text(), "Not configured");
    EXPECT_EQ(findByName<QLabel>(&page, "claudeCodeState")->text(), "Not Found");
    EXPECT_FALSE(findByName<QPushButton>(&page, "configureButton")->isEnabled());
    EXPECT_EQ(findByName<QLabel>(&page, "actionsFooter")->text(),
              "The tolvo-mcp binary was not found. Rebuild the app or install it manually.");
    held.background.runAll();
    EXPECT_TRUE(findByName<QPushButton>(&page, "configureButton")->isEnabled());

    // Configuring is busy until its worker is done.
    findByName<QPushButton>(&page, "configureButton")->click();
    EXPECT_TRUE(page.viewModel()->isConfiguring());
    EXPECT_FALSE(findByName<QPushButton>(&page, "configureButton")->isEnabled());
    EXPECT_FALSE(fs::exists(configFile())) << "nothing is written on the GUI thread";
    held.background.runAll();
    EXPECT_FALSE(page.viewModel()->isConfiguring());
    EXPECT_EQ(findByName<QLabel>(&page, "mcpStatusText")->text(), "Configured and ready");
}

TEST_F(MCPSettingsSheetTest, ConfigureAndRemoveKeepEveryOtherMemberAndTheFileMode) {
    installClaude();
    installServer();
    const json original = {{"theme", "dark"},
                           {"numStartups", 12},
                           {"projects", {{"/work/app", {{"allowedTools", json::array({"Bash"})}}}}},
                           {"mcpServers", {{"other", {{"command", "/usr/bin/other"}, {"args", json::array({"-v"})}}}}}};
    writeFile(configFile(), original.dump(2), 0640);

    widget<QPushButton>("configureButton")->click();
    EXPECT_EQ(labelText("mcpStatusText"), "Configured and ready");
    json written = readJson(configFile());
    json expected = original;
    expected["mcpServers"]["tolvo"] = {{"command", serverPath().toStdString()}, {"args", json::array()}};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(modeOf(configFile()), 0640u);
    EXPECT_FALSE(env.storedPreference("MCPAutoConfigDisabled").toBool());

    // "Cancel" keeps it.
    env.alerts.scriptNextAnswer("Cancel");
    widget<QPushButton>("removeConfigurationButton")->click();
    ASSERT_NE(env.alerts.lastAlert(), nullptr);
    EXPECT_EQ(env.alerts.lastAlert()->title, "Remove MCP Configuration?");
    EXPECT_EQ(env.alerts.lastAlert()->informativeText,
              "This will remove the tolvo entry from ~/.claude.json. Claude Code will no longer have access to your Tolvo data.");
    EXPECT_EQ(env.alerts.lastAlert()->buttonTexts(), (QStringList{"Cancel", "Remove"}));
    EXPECT_EQ(readJson(configFile()), expected);

    env.alerts.scriptNextAnswer("Remove");
    widget<QPushButton>("removeConfigurationButton")->click();
    EXPECT_EQ(readJson(configFile()), original);
    EXPECT_EQ(modeOf(configFile()), 0640u);
    EXPECT_TRUE(env.storedPreference("MCPAutoConfigDisabled").toBool()) << "start-up no longer adds it back";
    EXPECT_EQ(labelText("mcpStatusText"), "Not configured");
    EXPECT_TRUE(shown("configureButton"));
    EXPECT_FALSE(shown("removeConfigurationButton"));
}

TEST_F(MCPSettingsSheetTest, AFailedRemovalChangesNothing) {
    installClaude();
    installServer();
    writeFile(configFile(),
              json{{"mcpServers", {{"tolvo", {{"command", serverPath().toStdString()}, {"args", json::array()}}}}}}.dump(), 0600);
    reopen();
    ASSERT_EQ(labelText("mcpStatusText"), "Configured and ready");
    // Someone removed the entry meanwhile; the sheet has not looked again.
    writeFile(configFile(), "{}", 0600);
    env.alerts.scriptNextAnswer("Remove");
    widget<QPushButton>("removeConfigurationButton")->click();
    EXPECT_EQ(labelText("mcpStatusText"), "Configured and ready");
    EXPECT_TRUE(shown("removeConfigurationButton"));
    EXPECT_FALSE(env.storedPreference("MCPAutoConfigDisabled").toBool());
}

TEST_F(MCPSettingsSheetTest, WhenTheHomeFileCannotBeWrittenTheChosenFolderIsUsedOrTheErrorShown) {
    installClaude();
    installServer();
    // Not JSON: never written over.
    writeFile(configFile(), "not json", 0600);
    const fs::path granted = home() / "granted";
    fs::create_directories(granted);

    env.fileDialogs.scriptNextPath(QString::fromStdString(granted.string()));
    widget<QPushButton>("configureButton")->click();
    ASSERT_EQ(env.fileDialogs.recordedRequests().size(), 1u);
    EXPECT_EQ(env.fileDialogs.recordedRequests().back().kind, FileDialogKind::ChooseFolder);
    const FileDialogRequest& panel = env.fileDialogs.recordedRequests().back();
    EXPECT_EQ(panel.title, "Allow Folder Access");
    EXPECT_EQ(panel.message, "Tolvo needs access to your home folder to configure the Claude MCP integration (~/.claude.json).");
    EXPECT_EQ(panel.acceptLabel, "Allow Access");
    EXPECT_EQ(panel.directory, QString::fromStdString(home().string()));
    {
        // What the real dialog shows for that request.
        std::unique_ptr<QFileDialog> dialog(FileDialogPresenter::buildFileDialog(nullptr, panel));
        EXPECT_EQ(dialog->windowTitle(), "Allow Folder Access");
        auto* message = dialog->findChild<QLabel*>("fileDialogMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), panel.message);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Allow Access");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    }
    EXPECT_EQ(labelText("mcpStatusText"), "Configured and ready");
    EXPECT_EQ(readJson(granted / ".claude.json")["mcpServers"]["tolvo"]["command"], serverPath().toStdString());
    EXPECT_EQ(*platform::readWholeFile(configFile()), "not json");

    // A folder whose file cannot be written either: the error, and the button to try again.
    const fs::path unusable = home() / "unusable";
    fs::create_directories(unusable / ".claude.json");
    env.preferences.open()->remove("MCPConfigFileBookmark");
    reopen();
    env.fileDialogs.scriptNextPath(QString::fromStdString(unusable.string()));
    widget<QPushButton>("configureButton")->click();
    EXPECT_EQ(labelText("mcpStatusText"), "Error: Failed to write configuration");
    EXPECT_EQ(statusSymbol(), "xmark.octagon");
    EXPECT_EQ(statusTone(), Tone::red);
    EXPECT_TRUE(shown("configureButton"));
    EXPECT_TRUE(enabled("configureButton"));

    // Cancelling the folder question leaves it not configured.
    env.fileDialogs.scriptNextCancel();
    widget<QPushButton>("configureButton")->click();
    EXPECT_EQ(labelText("mcpStatusText"), "Not configured");
}

TEST_F(MCPSettingsSheetTest, TheCopiedCommandQuotesAPathWithABlankAndItsCheckMarkGoesAfterTwoSeconds) {
    installClaude();
    installServer();
    ASSERT_NE(serverPath().indexOf(' '), -1);
    widget<QPushButton>("copySetupCommandButton")->click();
    EXPECT_EQ(testing::SettingsEnvironment::clipboardText(), "claude mcp add --scope user tolvo -- '" + serverPath() + "'");
    EXPECT_FALSE(env.clipboard.hasPendingClear()) << "the command holds no secret";
    EXPECT_TRUE(shown("copiedCheckmark"));
    // The confirmation in words, on screen and on the button that keeps the focus.
    EXPECT_EQ(labelText("copiedText"), "Copied");
    EXPECT_EQ(widget<QPushButton>("copySetupCommandButton")->accessibleDescription(), "Copied");
    auto* timer = env.timers.active();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->delay, std::chrono::milliseconds(2000));

    // A second copy within the two seconds does not keep the mark longer.
    widget<QPushButton>("copySetupCommandButton")->click();
    EXPECT_EQ(timer->delay, std::chrono::milliseconds(2000));
    timer->fire();
    EXPECT_FALSE(shown("copiedCheckmark"));
    EXPECT_TRUE(widget<QPushButton>("copySetupCommandButton")->accessibleDescription().isEmpty());
    EXPECT_FALSE(timer->isActive());
}

TEST_F(MCPSettingsSheetTest, RefreshReadsTheFileAgainAndHowItWorksSaysWhatIsTrueHere) {
    installClaude();
    installServer();
    EXPECT_EQ(labelText("mcpStatusText"), "Not configured");
    writeFile(configFile(),
              json{{"mcpServers", {{"tolvo", {{"command", serverPath().toStdString()}, {"args", json::array()}}}}}}.dump(), 0600);
    sheet().findChild<QAction*>("refreshAction")->trigger();
    EXPECT_EQ(labelText("mcpStatusText"), "Configured and ready");

    EXPECT_EQ(labelText("stdioTransportRowDetail"), "Claude Code launches the binary and communicates via stdin/stdout");
    for (const char* row : {"sharedStorageRowDetail", "secretAccessRowDetail"}) {
        EXPECT_FALSE(labelText(row).contains("SwiftData")) << row;
        EXPECT_FALSE(labelText(row).contains("Keychain")) << row;
    }
    EXPECT_TRUE(labelText("secretAccessRowDetail").contains("encrypted file"));
    EXPECT_EQ(sheet().title(), "MCP Server");
}

} // namespace
} // namespace tolvo::app
