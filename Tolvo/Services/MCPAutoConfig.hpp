#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "Tolvo/Services/Preferences.hpp"

namespace tolvo::app {

// Registers tolvo-mcp with Claude Code: finds the installed server program and writes, reads and
// removes the entry "mcpServers" -> "tolvo" of the assistant's configuration file ~/.claude.json.
// Every operation is synchronous except the interactive configuration, which may ask the user for
// a folder. A configuration file that cannot be read, or does not hold a JSON object, is never
// written; writes are atomic and keep the file's mode and every other member.
class MCPAutoConfig {
public:
    struct Status {
        enum class Kind { configured, error, notConfigured, claudeNotInstalled, binaryNotFound };

        Kind kind = Kind::notConfigured;
        // The server path for `configured`, the message for `error`, empty otherwise.
        QString text;

        static Status configured(const QString& binaryPath) { return {Kind::configured, binaryPath}; }
        static Status error(const QString& message) { return {Kind::error, message}; }
        static Status notConfigured() { return {Kind::notConfigured, {}}; }
        static Status claudeNotInstalled() { return {Kind::claudeNotInstalled, {}}; }
        static Status binaryNotFound() { return {Kind::binaryNotFound, {}}; }

        bool operator==(const Status&) const = default;
    };

    struct ConfigInfo {
        Status status;
        // The server program found at that moment, whatever the status.
        std::optional<QString> binaryPath;
        // Whether ~/.claude exists.
        bool isClaudeInstalled = false;

        bool operator==(const ConfigInfo&) const = default;
    };

    enum class LogLevel { info, error };
    using Logger = std::function<void(LogLevel, const std::string& line)>;

    // Asks the user for the folder that holds the configuration file (normally the home folder) and
    // answers once, on the GUI thread: the folder, or none when the user cancelled.
    using FolderAnswer = std::function<void(std::optional<std::filesystem::path> folder)>;
    using FolderRequest = std::function<void(FolderAnswer answer)>;

    // Texts of the folder dialog the UI shows for a FolderRequest.
    static const QString folderPanelTitle;
    static const QString folderPanelMessage;
    static const QString folderPanelPrompt;
    // The only message of Status::error.
    static const QString failedToWriteMessage;

    struct Environment {
        std::filesystem::path homeDirectory;
        // The folder of the running application: a tolvo-mcp beside it comes first.
        std::optional<std::filesystem::path> applicationDirectory;
        std::filesystem::path systemCandidate = "/usr/local/bin/tolvo-mcp";
        // Searched last, like PATH: only absolute folders count.
        std::string searchPath;
        PreferencesLocation preferences;
        FolderRequest requestFolder;
        Logger log;
    };

    // HOME (the account database when unset), the folder of /proc/self/exe, PATH, the standard
    // preferences, no folder dialog (the UI sets one) and the "tolvo.mcpautoconfig" log category.
    static Environment systemEnvironment();

    explicit MCPAutoConfig(Environment environment);

    // The real state, read only; ignores "MCPAutoConfigDisabled".
    ConfigInfo mcpStatus() const;
    // Writes the entry when the assistant is installed, the server found and the entry missing or
    // different; does nothing while the user has removed the entry. Safe off the GUI thread.
    ConfigInfo autoConfigureSilently() const;
    // Clears "MCPAutoConfigDisabled", configures silently and, when that could not write, asks for
    // the folder and writes ".claude.json" inside it. `completion` runs once, on the GUI thread.
    void configureInteractively(std::function<void(ConfigInfo)> completion) const;
    // Removes the entry (from the home folder's file, else the granted folder's) and then sets
    // "MCPAutoConfigDisabled"; false, with the preference unchanged, when there was nothing to remove
    // or the file could not be written.
    bool removeConfiguration() const;

    // The command that registers the server by hand, for copying: the path is shell-quoted when it
    // holds anything beyond letters, digits and / . _ - + , : @ %.
    static QString setupCommand(const QString& binaryPath);

    // Building blocks, public for the settings screen's diagnostics and for tests.
    bool detectClaudeInstallation() const;
    std::optional<std::string> findServerBinary() const;
    static std::optional<std::string> readConfiguredCommand(const std::filesystem::path& configFile);
    std::optional<std::string> configuredCommand() const;
    bool writeServerEntry(const std::string& binaryPath, const std::filesystem::path& configFile) const;
    bool writeServerEntryInGrantedFolder(const std::string& binaryPath) const;
    bool writeServerEntryInFolder(const std::string& binaryPath, const std::filesystem::path& folder) const;
    bool removeServerEntry(const std::filesystem::path& configFile) const;
    bool removeServerEntryFromGrantedFolder() const;
    void rememberGrantedFolder(const std::filesystem::path& folder) const;
    std::optional<std::filesystem::path> grantedFolder() const;

    std::filesystem::path homeConfigFile() const { return environment_.homeDirectory / ".claude.json"; }
    const Environment& environment() const { return environment_; }

private:
    void log(LogLevel level, const std::string& line) const;
    bool isAutoConfigDisabled() const;
    void setAutoConfigDisabled(bool disabled) const;

    Environment environment_;
};

} // namespace tolvo::app
