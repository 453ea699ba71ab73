#pragma once

#include <optional>

#include "Tolvo/Services/MCPAutoConfig.hpp"
#include "Tolvo/Screens/Settings/CopiedFlag.hpp"
#include "Tolvo/UI/Page.hpp"

class QLabel;
class QPushButton;

namespace tolvo::app {

class ActivitySpinner;
class FormSection;
class MCPSettingsViewModel;

// "MCP Server": whether tolvo-mcp is registered with Claude Code, the details found, the actions
// (configure, copy the setup command, remove after "Remove MCP Configuration?"), and how it works.
//
// Widgets by name: "mcpStatusIcon", "mcpStatusText", "mcpConfiguredCheckmark", "claudeCodeState",
// "binaryPathRow" ("binaryPathText"), "configFileText", "configureButton", "copySetupCommandButton",
// "copiedCheckmark", "removeConfigurationButton", "actionsFooter"; the toolbar's "refreshAction" and
// "doneAction".
class MCPSettingsSheet : public Page {
    Q_OBJECT

public:
    // Uses the background worker, the clipboard, the alerts and the folder dialogs of `services`;
    // `environment` says where the assistant and the server program are looked for.
    MCPSettingsSheet(const AppServices& services, MCPAutoConfig::Environment environment, TimerFactory timers = qtTimers(),
                     QWidget* parent = nullptr);

    // This system's environment, with the preferences the application uses.
    static MCPAutoConfig::Environment systemEnvironment(const AppServices& services);

    MCPSettingsViewModel* viewModel() const { return model_; }

    // Asks "Remove MCP Configuration?"; "Remove" removes the entry.
    void confirmRemoval();

private:
    void showState();
    void showCopied(bool shown);

    MCPSettingsViewModel* model_;
    QLabel* statusIcon_;
    QLabel* statusText_;
    QLabel* configuredCheckmark_;
    QLabel* claudeState_;
    QWidget* binaryPathRow_;
    QLabel* binaryPath_;
    QWidget* configureRow_;
    QPushButton* configureButton_;
    ActivitySpinner* configureSpinner_;
    QWidget* copyRow_;
    QPushButton* copyButton_;
    QWidget* copiedCheckmark_;
    QPushButton* removeButton_;
    FormSection* detailsSection_;
    FormSection* actionsSection_;
};

} // namespace tolvo::app
