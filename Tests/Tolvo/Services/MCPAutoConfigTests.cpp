/*
 * Tests MCPAutoConfig, which looks for a tolvo-mcp program, checks whether Claude is present, and
 * adds or removes a "tolvo" entry under "mcpServers" in the user's .claude.json. The Environment
 * injects the home folder, the candidate locations, the search path, the preferences file, a
 * folder dialog that answers at once, and a log sink, so nothing outside the two temporary folders
 * is touched. Each `config()` call builds a fresh instance, so every check re-reads the files and
 * preferences. The cases cover status, silent and interactive configuration, the granted folder
 * fallback, removal with its disable switch, the binary search order and the quoting of the setup
 * command.
 */
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QSettings>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "FileTestSupport.hpp"
#include "TemporaryFolder.hpp"
#include "Tolvo/Services/MCPAutoConfig.hpp"
#include "TolvoCore/Common/JsonWriter.hpp"

using tolvo::testing::modeOf;

namespace fs = std::filesystem;
using nlohmann::json;
using tolvo::app::MCPAutoConfig;
using tolvo::app::PreferencesLocation;
using tolvo::platform::readWholeFile;
using Status = MCPAutoConfig::Status;
using ConfigInfo = MCPAutoConfig::ConfigInfo;
using LogLevel = MCPAutoConfig::LogLevel;

namespace {

// Creates the parent folders, writes the bytes unchanged, and then sets the mode explicitly so the
// umask has no effect; the inner block closes the stream before chmod runs.
void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << text; }
    ::chmod(path.c_str(), mode);
}

// A shell script with mode 0755 is enough to count as an executable file.
fs::path installProgram(const fs::path& folder) {
    const fs::path program = folder / "tolvo-mcp";
    writeFile(program, "#!/bin/sh\n", 0755);
    return program;
}

// `home` stands in for the user's home folder, and `elsewhere` holds the application folder, the
// candidate folders and the preferences file.
class MCPAutoConfigTest : public ::testing::Test {
protected:
    tolvo::testing::TemporaryFolder home;
    tolvo::testing::TemporaryFolder elsewhere;
    // Every log call is captured with its level so tests can look for exact lines.
    std::vector<std::pair<LogLevel, std::string>> logLines;
    // The answer the folder dialog gives; none: cancelled.
    std::optional<fs::path> chosenFolder;
    // Counts how often the folder dialog was asked for.
    int folderRequests = 0;

    fs::path configFile() const { return home.path() / ".claude.json"; }
    fs::path serverInPath() const { return elsewhere.path() / "bin" / "tolvo-mcp"; }
    QString preferencesFile() const { return QString::fromStdString((elsewhere.path() / "Tolvo.conf").string()); }

    // The search path starts with a relative entry and an empty entry, then the only absolute
    // folder, elsewhere/bin.
    MCPAutoConfig::Environment environment() {
        return MCPAutoConfig::Environment{
            .homeDirectory = home.path(),
            .applicationDirectory = elsewhere.path() / "app",
            .systemCandidate = elsewhere.path() / "usr-local-bin" / "tolvo-mcp",
            .searchPath = "relative/bin::" + (elsewhere.path() / "bin").string(),
            .preferences = PreferencesLocation::file(preferencesFile()),
            .requestFolder =
                [this](MCPAutoConfig::FolderAnswer answer) {
                    // The dialog answers synchronously with `chosenFolder`; nullopt plays the
                    // cancelled dialog.
                    ++folderRequests;
                    answer(chosenFolder);
                },
            .log = [this](LogLevel level, const std::string& line) { logLines.emplace_back(level, line); },
        };
    }
    // A new instance per call means no state is carried from one step of a test to the next except
    // through the files.
    MCPAutoConfig config() { return MCPAutoConfig(environment()); }

    // In these tests Claude counts as installed once a .claude folder exists in the home folder.
    void installClaude() { fs::create_directory(home.path() / ".claude"); }
    std::string installServer() { return installProgram(elsewhere.path() / "bin").string(); }

    // The switch set by removal; an absent key reads as not disabled.
    bool disabledPreference() const {
        return QSettings(preferencesFile(), QSettings::IniFormat).value("MCPAutoConfigDisabled", false).toBool();
    }
    bool logged(const std::string& line) const {
        for (const auto& entry : logLines)
            if (entry.second == line) return true;
        return false;
    }
    // `value()` throws when the file cannot be read, which fails the test at that point.
    json readConfig() const { return json::parse(readWholeFile(configFile()).value()); }

    // The exact entry a write produces: the command path and an empty argument list.
    static json entryFor(const std::string& path) { return json{{"command", path}, {"args", json::array()}}; }
    static ConfigInfo info(Status status, const std::optional<std::string>& path, bool installed) {
        // The path, when present, is converted to QString to match the ConfigInfo field.
        return {std::move(status), path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt, installed};
    }
};

} // namespace

// Without Claude the status is claudeNotInstalled with the installed flag false, yet the found
// path is still reported.
TEST_F(MCPAutoConfigTest, WithoutClaudeNothingIsWrittenEvenWhenTheServerIsFound) {
    const std::string server = installServer();
    const auto expected = info(Status::claudeNotInstalled(), server, false);
    EXPECT_EQ(config().mcpStatus(), expected);
    EXPECT_EQ(config().autoConfigureSilently(), expected);
    EXPECT_FALSE(fs::exists(configFile()));
}

// Without the program the path is empty, and the status is binaryNotFound.
TEST_F(MCPAutoConfigTest, WithoutTheServerNothingIsWritten) {
    installClaude();
    const auto expected = info(Status::binaryNotFound(), std::nullopt, true);
    EXPECT_EQ(config().mcpStatus(), expected);
    EXPECT_EQ(config().autoConfigureSilently(), expected);
    EXPECT_FALSE(fs::exists(configFile()));
}

// A new file gets mode 0600 and holds only the entry, printed with sorted keys, three-space... no,
// two-space indentation, escaped slashes and an empty array split over a blank line.
TEST_F(MCPAutoConfigTest, SilentConfigurationCreatesAPrivateFileHoldingOnlyTheEntry) {
    installClaude();
    const std::string server = installServer();
    EXPECT_EQ(config().mcpStatus(), info(Status::notConfigured(), server, true));

    EXPECT_EQ(config().autoConfigureSilently(), info(Status::configured(QString::fromStdString(server)), server, true));
    EXPECT_EQ(modeOf(configFile()), 0600);
    std::string escaped;
    // Builds the escaped form of the path: for example /a/b becomes \/a\/b.
    for (const char c : server) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_EQ(readWholeFile(configFile()), "{\n"
                                           "  \"mcpServers\" : {\n"
                                           "    \"tolvo\" : {\n"
                                           "      \"args\" : [\n"
                                           "\n"
                                           "      ],\n"
                                           "      \"command\" : \"" +
                                               escaped +
                                               "\"\n"
                                               "    }\n"
                                               "  }\n"
                                               "}");
    EXPECT_TRUE(logged("Configured via direct write: " + server));
    // A new instance reads the written file and reports it as configured.
    EXPECT_EQ(config().mcpStatus(), info(Status::configured(QString::fromStdString(server)), server, true));
}

// An entry whose command already names the found program counts as configured even with other
// arguments; the compact file stays byte for byte and nothing is logged.
TEST_F(MCPAutoConfigTest, AnEntryAlreadyNamingTheServerIsNotRewritten) {
    installClaude();
    const std::string server = installServer();
    const std::string compact = json{{"mcpServers", {{"tolvo", {{"command", server}, {"args", {"--keep"}}}}}}}.dump();
    writeFile(configFile(), compact);
    EXPECT_EQ(config().autoConfigureSilently().status, Status::configured(QString::fromStdString(server)));
    EXPECT_EQ(readWholeFile(configFile()), compact);
    EXPECT_TRUE(logLines.empty());
}

// Only the tolvo entry is replaced, dropping its old args and env, while every other member and
// the github entry stay, and an existing file keeps mode 0644 rather than 0600.
TEST_F(MCPAutoConfigTest, AWriteKeepsEveryOtherMemberAndTheFilesMode) {
    installClaude();
    const std::string server = installServer();
    const json before = {
        {"numStartups", 42},
        {"projects", {{"/home/me/app", {{"allowedTools", json::array()}, {"history", {"a", "b"}}}}}},
        {"mcpServers",
         {{"github", {{"command", "npx"}, {"args", {"-y", "server-github"}}, {"env", {{"TOKEN", "x"}}}}},
          {"tolvo", {{"command", "/old/tolvo-mcp"}, {"args", {"--old"}}, {"env", {{"A", "1"}}}}}}},
        {"theme", "dark"},
    };
    writeFile(configFile(), before.dump(4), 0644);

    EXPECT_EQ(config().autoConfigureSilently().status, Status::configured(QString::fromStdString(server)));
    json expected = before;
    expected["mcpServers"]["tolvo"] = entryFor(server);
    // Compares bytes with the project's own pretty printer, so key order and formatting must match
    // exactly.
    EXPECT_EQ(readWholeFile(configFile()), tolvo::prettyPrintedJson(expected, tolvo::JsonSlashes::escaped));
    EXPECT_EQ(modeOf(configFile()), 0644);
}

// Anything other than a readable file holding a JSON object makes silent configuration, status and
// removal all give up without changing or creating anything.
TEST_F(MCPAutoConfigTest, AFileThatCannotBeReadOrHoldsNoObjectIsLeftByteForByte) {
    installClaude();
    const std::string server = installServer();
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    std::vector<Case> cases = {
        {"array", [](const fs::path& p) { writeFile(p, "[1, 2]"); }},
        {"string", [](const fs::path& p) { writeFile(p, "\"text\""); }},
        {"broken", [](const fs::path& p) { writeFile(p, "{\"mcpServers\": {\"tolvo\": "); }},
        {"empty", [](const fs::path& p) { writeFile(p, ""); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "missing.json", p); }},
    };
    // Root can read a file of mode 0000, so the unreadable case would not be unreadable there.
    if (::geteuid() != 0) // root reads whatever the mode says
        cases.push_back({"unreadable", [](const fs::path& p) { writeFile(p, "{\"theme\": \"dark\"}", 0000); }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears whatever the previous case left, be it a file, a folder or a link.
        fs::remove_all(configFile());
        c.make(configFile());
        const auto before = fs::symlink_status(configFile()).type();
        // Bytes are taken only when symlink_status shows a plain file, so the folder, fifo and
        // link cases are never read.
        const auto bytes = fs::is_regular_file(fs::symlink_status(configFile())) ? readWholeFile(configFile()) : std::nullopt;
        logLines.clear();

        // A file that cannot be used reads as notConfigured, not as an error, and removal fails
        // without setting the disable switch.
        EXPECT_EQ(config().mcpStatus(), info(Status::notConfigured(), server, true));
        EXPECT_EQ(config().autoConfigureSilently(), info(Status::notConfigured(), server, true));
        EXPECT_TRUE(logged("Silent configuration failed — user interaction needed"));
        EXPECT_FALSE(config().removeConfiguration());
        EXPECT_FALSE(disabledPreference());

        EXPECT_EQ(fs::symlink_status(configFile()).type(), before);
        if (bytes) {
            EXPECT_EQ(readWholeFile(configFile()), bytes);
        }
        // Writing through the dangling link would have created this target.
        EXPECT_FALSE(fs::exists(home.path() / "missing.json"));
    }
}

// The link stays a link; the target keeps its 0640 mode and gains the entry next to its own
// members.
TEST_F(MCPAutoConfigTest, ALinkedFileIsWrittenThroughTheLink) {
    installClaude();
    const std::string server = installServer();
    const fs::path real = elsewhere.path() / "dotfiles" / "claude.json";
    writeFile(real, R"({"theme": "light"})", 0640);
    fs::create_symlink(real, configFile());

    EXPECT_EQ(config().autoConfigureSilently().status.kind, Status::Kind::configured);
    EXPECT_TRUE(fs::is_symlink(configFile()));
    EXPECT_EQ(modeOf(real), 0640);
    EXPECT_EQ(json::parse(readWholeFile(real).value()),
              (json{{"theme", "light"}, {"mcpServers", {{"tolvo", entryFor(server)}}}}));
}

// Removal deletes only the tolvo entry, leaves an empty mcpServers object and sets the disable
// switch; silent runs then do nothing until an interactive run clears it.
TEST_F(MCPAutoConfigTest, RemovalKeepsTheRestAndStopsTheSilentConfiguration) {
    installClaude();
    const std::string server = installServer();
    writeFile(configFile(), json{{"theme", "dark"}, {"mcpServers", {{"tolvo", entryFor("/old")}}}}.dump(), 0644);
    ASSERT_EQ(config().autoConfigureSilently().status.kind, Status::Kind::configured);

    EXPECT_TRUE(config().removeConfiguration());
    EXPECT_TRUE(disabledPreference());
    EXPECT_EQ(readConfig(), (json{{"theme", "dark"}, {"mcpServers", json::object()}}));
    EXPECT_EQ(modeOf(configFile()), 0644);

    const auto bytes = readWholeFile(configFile());
    logLines.clear();
    // With the switch set, a silent run returns notConfigured, leaves the file byte for byte and
    // logs nothing.
    EXPECT_EQ(config().autoConfigureSilently(), info(Status::notConfigured(), server, true));
    EXPECT_EQ(readWholeFile(configFile()), bytes);
    EXPECT_TRUE(logLines.empty());
    EXPECT_FALSE(config().removeConfiguration()) << "nothing left to remove";
    EXPECT_TRUE(disabledPreference());

    // Configuring by hand lifts the switch.
    std::optional<ConfigInfo> result;
    // The result arrives through the callback, here before the call returns; no dialog is needed
    // because the home file can be written.
    config().configureInteractively([&](ConfigInfo i) { result = i; });
    EXPECT_EQ(result, info(Status::configured(QString::fromStdString(server)), server, true));
    EXPECT_FALSE(disabledPreference());
    EXPECT_EQ(folderRequests, 0);
    EXPECT_EQ(readConfig()["mcpServers"]["tolvo"], entryFor(server));
}

// Removal reports false and leaves the file byte for byte when there is no mcpServers, no tolvo
// entry, or mcpServers is not an object; a missing file is not created and the switch is not set.
TEST_F(MCPAutoConfigTest, RemovingAnAbsentEntryChangesNothing) {
    for (const json& content :
         {json{{"theme", "dark"}}, json{{"mcpServers", {{"github", entryFor("npx")}}}}, json{{"mcpServers", "not an object"}}}) {
        writeFile(configFile(), content.dump());
        EXPECT_FALSE(config().removeConfiguration()) << content;
        EXPECT_EQ(readWholeFile(configFile()), content.dump());
    }
    fs::remove(configFile());
    EXPECT_FALSE(config().removeConfiguration());
    EXPECT_FALSE(fs::exists(configFile()));
    EXPECT_FALSE(disabledPreference());
}

// The status check reports the entry as it is in the file, while the disable switch still stops
// silent configuration.
TEST_F(MCPAutoConfigTest, StatusIgnoresTheSwitchWhileSilentConfigurationHonoursIt) {
    installClaude();
    const std::string server = installServer();
    writeFile(configFile(), json{{"mcpServers", {{"tolvo", entryFor(server)}}}}.dump());
    QSettings(preferencesFile(), QSettings::IniFormat).setValue("MCPAutoConfigDisabled", true);
    EXPECT_EQ(config().mcpStatus().status, Status::configured(QString::fromStdString(server)));
    EXPECT_EQ(config().autoConfigureSilently(), info(Status::notConfigured(), server, true));
}

// Search order is the application folder, the system candidate, ~/.local/bin, then the absolute
// entries of the search path; a non-executable file or a folder in an earlier place does not stop
// the search.
TEST_F(MCPAutoConfigTest, CandidatesAreTriedInOrderAndOnlyExecutableFilesCount) {
    installClaude();
    const fs::path app = elsewhere.path() / "app", system = elsewhere.path() / "usr-local-bin",
                   local = home.path() / ".local" / "bin", path = elsewhere.path() / "bin";
    // Things named tolvo-mcp that are no program are passed over, and so are the relative and empty
    // entries of the search path, however the current folder looks.
    writeFile(app / "tolvo-mcp", "not executable", 0644);
    // A folder named tolvo-mcp, so the system candidate exists but is not a file.
    fs::create_directories(system / "tolvo-mcp");
    installProgram(elsewhere.path() / "relative" / "bin");
    installProgram(elsewhere.path());
    const fs::path previous = fs::current_path();
    // From elsewhere, the relative entry and the empty entry would both reach an installed program
    // if they were used; the previous folder is restored before the assertion.
    fs::current_path(elsewhere.path());
    const auto found = config().findServerBinary();
    fs::current_path(previous);
    EXPECT_EQ(found, std::nullopt);

    // Each install below goes into an earlier place in the search order and takes over from the
    // last.
    const fs::path inPath = installProgram(path);
    EXPECT_EQ(config().findServerBinary(), inPath.string());
    const fs::path inLocal = installProgram(local);
    EXPECT_EQ(config().findServerBinary(), inLocal.string());
    // The folder is removed first so a program file can be written under the same name.
    fs::remove_all(system / "tolvo-mcp");
    const fs::path inSystem = installProgram(system);
    EXPECT_EQ(config().findServerBinary(), inSystem.string());
    ::chmod((app / "tolvo-mcp").c_str(), 0755);
    EXPECT_EQ(config().findServerBinary(), (app / "tolvo-mcp").string());
}

// The home file holds an array, so it cannot take the entry; the interactive run asks for a folder
// exactly once.
TEST_F(MCPAutoConfigTest, InteractiveConfigurationAsksForTheFolderWhenTheHomeFileCannotBeWritten) {
    installClaude();
    const std::string server = installServer();
    writeFile(configFile(), "[\"not an object\"]");
    const fs::path granted = elsewhere.path() / "granted";
    fs::create_directories(granted);

    std::optional<ConfigInfo> result;
    chosenFolder.reset();
    config().configureInteractively([&](ConfigInfo i) { result = i; });
    EXPECT_EQ(folderRequests, 1);
    EXPECT_EQ(result, info(Status::notConfigured(), server, true)) << "a cancelled dialog gives the silent result";

    chosenFolder = granted;
    // A chosen folder gets a new .claude.json with the entry, the home file is left as it was, and
    // the folder is stored under MCPConfigFileBookmark.
    config().configureInteractively([&](ConfigInfo i) { result = i; });
    EXPECT_EQ(result, info(Status::configured(QString::fromStdString(server)), server, true));
    EXPECT_TRUE(logged("Configured via file panel: " + server));
    EXPECT_EQ(json::parse(readWholeFile(granted / ".claude.json").value())["mcpServers"]["tolvo"], entryFor(server));
    EXPECT_EQ(readWholeFile(configFile()), "[\"not an object\"]");
    // The granted folder is remembered and serves the status check and later silent runs.
    EXPECT_EQ(QSettings(preferencesFile(), QSettings::IniFormat).value("MCPConfigFileBookmark").toString().toStdString(),
              granted.string());
    // A new instance finds the entry through the stored folder.
    EXPECT_EQ(config().mcpStatus().status, Status::configured(QString::fromStdString(server)));

    // A folder whose file cannot be written over gives the error status.
    QSettings(preferencesFile(), QSettings::IniFormat).remove("MCPConfigFileBookmark");
    // A chosen folder whose file is not JSON gives the error status, and that file stays
    // unchanged.
    const fs::path broken = elsewhere.path() / "broken";
    writeFile(broken / ".claude.json", "not json");
    chosenFolder = broken;
    config().configureInteractively([&](ConfigInfo i) { result = i; });
    EXPECT_EQ(result, info(Status::error("Failed to write configuration"), server, true));
    EXPECT_EQ(readWholeFile(broken / ".claude.json"), "not json");
}

// A folder stored in advance is used by silent runs when the home file is not JSON, and removal
// then edits that folder's file too.
TEST_F(MCPAutoConfigTest, SilentConfigurationFallsBackToTheGrantedFolder) {
    installClaude();
    const std::string server = installServer();
    writeFile(configFile(), "not json");
    const fs::path granted = elsewhere.path() / "granted";
    fs::create_directories(granted);
    config().rememberGrantedFolder(granted);
    EXPECT_TRUE(logged("Stored home directory bookmark"));

    EXPECT_EQ(config().autoConfigureSilently().status, Status::configured(QString::fromStdString(server)));
    EXPECT_TRUE(logged("Configured via bookmark: " + server));
    EXPECT_EQ(json::parse(readWholeFile(granted / ".claude.json").value())["mcpServers"]["tolvo"], entryFor(server));

    EXPECT_TRUE(config().removeConfiguration());
    EXPECT_EQ(json::parse(readWholeFile(granted / ".claude.json").value()), (json{{"mcpServers", json::object()}}));
    EXPECT_EQ(readWholeFile(configFile()), "not json");
}

// Only paths with characters the shell would split or expand get single quotes; an embedded quote
// becomes '\'' and $(here) stays literal inside the quotes.
TEST(MCPAutoConfigSetupCommand, QuotesOnlyWhatTheShellWouldSplitOrInterpret) {
    EXPECT_EQ(MCPAutoConfig::setupCommand("/usr/local/bin/tolvo-mcp"),
              "claude mcp add --scope user tolvo -- /usr/local/bin/tolvo-mcp");
    EXPECT_EQ(MCPAutoConfig::setupCommand("/home/me/My Tools/tolvo-mcp"),
              "claude mcp add --scope user tolvo -- '/home/me/My Tools/tolvo-mcp'");
    EXPECT_EQ(MCPAutoConfig::setupCommand("/tmp/it's $(here)/tolvo-mcp"),
              "claude mcp add --scope user tolvo -- '/tmp/it'\\''s $(here)/tolvo-mcp'");
}
