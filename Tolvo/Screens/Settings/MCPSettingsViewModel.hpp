#pragma once

#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>

#include "Tolvo/Services/MCPAutoConfig.hpp"
#include "Tolvo/Screens/Settings/CopiedFlag.hpp"
#include "Tolvo/UI/SettingsForm.hpp"

namespace tolvo::app {

class BackgroundWork;
class ClipboardService;

// The state and commands of the "MCP Server" sheet: the registration of tolvo-mcp with Claude Code
// as MCPAutoConfig reports it, configuring and removing it, and the command that registers it by hand.
// The status check, the writes and the removal read and write files, so they run on the background
// worker; only the folder question (when the home folder's file could not be written) is asked here.
// GUI thread only.
class MCPSettingsViewModel : public QObject {
    Q_OBJECT

public:
    using ConfigInfo = MCPAutoConfig::ConfigInfo;
    using StatusKind = MCPAutoConfig::Status::Kind;

    // `environment.requestFolder` is replaced by `askForFolder`, which must answer on the GUI thread
    // (none: the configuration never asks). `clipboard` may be null (nothing is copied).
    MCPSettingsViewModel(MCPAutoConfig::Environment environment, BackgroundWork& background, ClipboardService* clipboard,
                         MCPAutoConfig::FolderRequest askForFolder, TimerFactory timers = qtTimers(), QObject* parent = nullptr);

    // The last status read or configuration result; none until the first check has answered.
    const std::optional<ConfigInfo>& configInfo() const { return configInfo_; }

    QString statusText() const;
    QString statusSymbol() const;
    Tone statusTone() const;
    bool isConfigured() const;
    bool isClaudeDetected() const { return configInfo_ && configInfo_->isClaudeInstalled; }
    // The server program found, when one was.
    std::optional<QString> binaryPath() const { return configInfo_ ? configInfo_->binaryPath : std::nullopt; }

    bool showsConfigureButton() const { return !isConfigured(); }
    bool canConfigure() const;
    bool showsCopyButton() const { return binaryPath().has_value(); }
    bool showsRemoveButton() const { return isConfigured(); }
    // Empty when the actions need no explanation.
    QString actionsFooter() const;

    bool isConfiguring() const { return isConfiguring_; }
    bool isBusy() const { return isConfiguring_ || isRemoving_; }
    bool showCopiedCheck() const { return copied_->isShown(); }
    // The command copied by copySetupCommand(), quoted for a shell where the path needs it.
    std::optional<QString> setupCommand() const;

    // Reads the status again (off the GUI thread).
    void refresh();
    // Writes the entry: silently when it can, otherwise into the folder the user picks.
    void configure();
    // Puts the setup command on the clipboard; nothing clears it later, as it holds no secret.
    void copySetupCommand();
    // Removes the entry and reads the status again; a failed removal changes nothing.
    void removeConfiguration();

signals:
    void changed();
    void copiedCheckChanged(bool shown);
    // A removal answered: true when the entry was removed.
    void removalFinished(bool removed);

private:
    struct Configuration;
    MCPAutoConfig makeConfig(MCPAutoConfig::FolderRequest folderRequest = {}) const;
    void continueConfiguration(const std::shared_ptr<Configuration>& configuration);
    void finishConfiguration(const std::shared_ptr<Configuration>& configuration);

    MCPAutoConfig::Environment environment_;
    BackgroundWork& background_;
    ClipboardService* clipboard_;
    MCPAutoConfig::FolderRequest askForFolder_;
    CopiedFlag* copied_;
    std::optional<ConfigInfo> configInfo_;
    bool isConfiguring_ = false;
    bool isRemoving_ = false;
    // Refresh, Configure and Remove each take the next number; only the newest one's answer sets
    // the status, whatever order the workers finish in.
    std::uint64_t statusGeneration_ = 0;
};

} // namespace tolvo::app
