#pragma once

#include <QString>

// Every text of the settings sheets (security, MCP server, feedback), in one table. The help sheet's
// fixed content lives in HelpContent.cpp. Where the other platform's wording would say something
// untrue here (Apple's keychain and encryption, iCloud, a Mac), the text says what this system does.
namespace tolvo::app::settingsText {

inline const QString done = QStringLiteral("Done");
inline const QString cancel = QStringLiteral("Cancel");
// A copy's confirmation in words, beside or instead of its check mark.
inline const QString copied = QStringLiteral("Copied");

// Security & Privacy.
namespace security {
inline const QString title = QStringLiteral("Security & Privacy");
inline const QString biometricAuthenticationHeader = QStringLiteral("Biometric Authentication");
// Without biometry the section is about the password alone.
inline const QString authenticationHeader = QStringLiteral("Authentication");
inline const QString available = QStringLiteral("Available");
inline const QString passwordAvailable = QStringLiteral("Password available");
inline const QString notConfigured = QStringLiteral("Not configured");
inline const QString noCheckFooter =
    QStringLiteral("No password check is available on this system, so app lock cannot be turned on. Make sure PAM is set up "
                   "for the service \u201Ctolvo\u201D.");
inline const QString requireAuthentication = QStringLiteral("Require Authentication");
inline QString protectWith(const QString& methodName) {
    return QStringLiteral("Protect your environment variables with ") + methodName;
}
inline const QString lockBehaviorHeader = QStringLiteral("Lock Behavior");
inline const QString lockBehaviorFooter = QStringLiteral("Choose when to lock the app automatically");
inline const QString lockOnLaunch = QStringLiteral("Lock on Launch");
inline const QString lockWhenBackgrounded = QStringLiteral("Lock When Backgrounded");
inline const QString lockTimeout = QStringLiteral("Lock Timeout");
inline const QString testingHeader = QStringLiteral("Testing");
inline const QString testAuthentication = QStringLiteral("Test Authentication");
inline const QString authenticationSucceeded = QStringLiteral("Authentication succeeded");
inline const QString authenticationFailed = QStringLiteral("Authentication failed");
inline const QString troubleshootingHeader = QStringLiteral("Troubleshooting");
inline const QString troubleshootingFooter =
    QStringLiteral("This will disable security and unlock the app. Use this if you're experiencing authentication issues.");
inline const QString resetSecuritySettings = QStringLiteral("Reset Security Settings");
// Why a change that needs the password did not happen.
inline const QString notTurnedOnFailed = QStringLiteral("Authentication failed. App lock stays off.");
inline const QString notTurnedOnNoCheck = QStringLiteral("No password check is available on this system. App lock stays off.");
inline const QString notTurnedOffFailed = QStringLiteral("Authentication failed. App lock stays on.");
inline const QString notTurnedOffNoCheck = QStringLiteral("No password check is available on this system. App lock stays on.");
inline const QString notResetFailed = QStringLiteral("Authentication failed. Security settings were not reset.");
inline const QString notResetNoCheck =
    QStringLiteral("No password check is available on this system. Security settings were not reset.");
inline const QString notWeakenedFailed = QStringLiteral("Authentication failed. The lock stays as it was.");
inline const QString notWeakenedNoCheck =
    QStringLiteral("No password check is available on this system. The lock stays as it was.");

inline const QString dataSecurityHeader = QStringLiteral("Data Security");
inline const QString localStorage = QStringLiteral("Local Storage");
inline const QString localStorageDetail =
    QStringLiteral("All data is stored locally on this computer; the database file itself is not encrypted");
inline const QString cloudSync = QStringLiteral("Cloud Sync");
inline const QString cloudSyncDetail = QStringLiteral("Not available on this platform: nothing is synced to a cloud");
inline const QString secretValues = QStringLiteral("Secret Values");
inline const QString secretValuesDetail =
    QStringLiteral("Kept in the desktop keyring when one is available, and in an AES-256-GCM encrypted file");
} // namespace security

// MCP Server.
namespace mcp {
inline const QString title = QStringLiteral("MCP Server");
inline const QString refresh = QStringLiteral("Refresh");
inline const QString statusHeader = QStringLiteral("Status");
inline const QString serverName = QStringLiteral("MCP Server");
inline const QString configuredAndReady = QStringLiteral("Configured and ready");
inline QString errorStatus(const QString& message) { return QStringLiteral("Error: ") + message; }
inline const QString notConfigured = QStringLiteral("Not configured");
inline const QString claudeNotDetected = QStringLiteral("Claude Code not detected");
inline const QString binaryNotFound = QStringLiteral("Binary not found");
inline const QString detailsHeader = QStringLiteral("Details");
inline const QString claudeCode = QStringLiteral("Claude Code");
inline const QString detected = QStringLiteral("Detected");
inline const QString notFound = QStringLiteral("Not Found");
inline const QString binaryPath = QStringLiteral("Binary Path");
inline const QString configFile = QStringLiteral("Config File");
inline const QString configFilePath = QStringLiteral("~/.claude.json");
inline const QString actionsHeader = QStringLiteral("Actions");
inline const QString configureAutomatically = QStringLiteral("Configure Automatically");
inline const QString copySetupCommand = QStringLiteral("Copy Setup Command");
inline const QString removeConfiguration = QStringLiteral("Remove Configuration");
inline const QString binaryNotFoundFooter =
    QStringLiteral("The tolvo-mcp binary was not found. Rebuild the app or install it manually.");
inline const QString claudeCodeAddress = QStringLiteral("https://docs.anthropic.com/en/docs/claude-code");
inline const QString installClaudeFooter =
    QStringLiteral("Install Claude Code (") + claudeCodeAddress + QStringLiteral(") to use the MCP integration.");
inline const QString configureFooter =
    QStringLiteral("Configures tolvo-mcp as an MCP server in Claude Code, allowing Claude to read your projects, environments, "
                   "and variables directly.");
inline const QString howItWorksHeader = QStringLiteral("How It Works");
inline const QString sharedStorage = QStringLiteral("Shared Storage");
inline const QString sharedStorageDetail =
    QStringLiteral("MCP server reads the same local database file as the app, in your home folder");
inline const QString secretAccess = QStringLiteral("Secret Access");
inline const QString secretAccessDetail =
    QStringLiteral("Secret values are read from the desktop keyring or the same AES-256-GCM encrypted file the app writes");
inline const QString stdioTransport = QStringLiteral("stdio Transport");
inline const QString stdioTransportDetail = QStringLiteral("Claude Code launches the binary and communicates via stdin/stdout");
inline const QString removeConfirmationTitle = QStringLiteral("Remove MCP Configuration?");
inline const QString removeConfirmationMessage = QStringLiteral(
    "This will remove the tolvo entry from ~/.claude.json. Claude Code will no longer have access to your Tolvo data.");
inline const QString remove = QStringLiteral("Remove");
} // namespace mcp

// Send Feedback.
namespace feedback {
inline const QString title = QStringLiteral("Send Feedback");
inline const QString subtitle = QStringLiteral("We'd love to hear from you");
inline const QString categoryHeader = QStringLiteral("Category");
inline const QString messageHeader = QStringLiteral("Message");
inline const QString messageFooter = QStringLiteral("Describe your feedback in detail");
inline const QString includeDeviceInfo = QStringLiteral("Include Device Info");
inline const QString deviceInfoFooter =
    QStringLiteral("Attaches the app version, the OS name and the CPU architecture to help us diagnose issues");
inline const QString send = QStringLiteral("Send");
inline const QString supportAddress = QStringLiteral("support@mossgatelabs.com");
inline const QString subjectPrefix = QStringLiteral("[Tolvo] ");
inline const QString deviceBlockSeparator = QStringLiteral("\n\n---\n");
inline const QString unknown = QStringLiteral("Unknown");
inline const QString mailUnavailableTitle = QStringLiteral("Mail Unavailable");
// Shown only after the address really is on the clipboard.
inline const QString mailUnavailableMessage =
    QStringLiteral("Unable to open your mail client. The support email address has been copied to your clipboard: ") +
    supportAddress;
inline const QString copyEmailAddress = QStringLiteral("Copy Email Address");
inline const QString ok = QStringLiteral("OK");
} // namespace feedback

} // namespace tolvo::app::settingsText
