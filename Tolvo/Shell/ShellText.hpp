#pragma once

#include <QString>

// Every text the application's shell shows (window, overlays, lock screen, toolbar, menus), in one
// table; each screen keeps its own texts beside it (Screens/<Area>/<Name>Text.hpp). Spanish texts
// are the product's own and stay as they are.
namespace tolvo::app::shellText {

inline const QString applicationName = QStringLiteral("Tolvo");

// Toolbar and settings menu.
inline const QString settings = QStringLiteral("Settings");
inline const QString add = QStringLiteral("Add");
inline const QString refresh = QStringLiteral("Refresh");
inline const QString syncNow = QStringLiteral("Sync Now");
inline const QString syncing = QStringLiteral("Syncing...");
inline const QString iCloudSyncDetails = QStringLiteral("iCloud Sync Details");
inline const QString securityAndPrivacy = QStringLiteral("Security & Privacy");
inline const QString mcpServer = QStringLiteral("MCP Server");
inline const QString checkForUpdates = QStringLiteral("Check for Updates...");
inline const QString sendFeedback = QStringLiteral("Send Feedback");
inline const QString helpAndCLIDocs = QStringLiteral("Help & CLI Docs");
inline const QString done = QStringLiteral("Done");

// Where the store is when it is not the shared file.
inline QString storeAtAutomaticLocation(const QString& path) {
    return QStringLiteral("Tolvo could not open its shared store and is using %1 instead. tolvo-mcp falls back "
                          "to this same file when it cannot open the shared store either; a tolvo-mcp that can "
                          "open the shared store does not see the projects kept here.")
        .arg(path);
}
inline const QString storeInMemory =
    QStringLiteral("Tolvo could not open a store on disk. Your changes are kept in memory only and are lost when Tolvo quits.");
inline const QString storeOpenFailedTitle = QStringLiteral("Tolvo Cannot Open Its Data");
// While another program keeps the store from opening at start-up, and when the opening failed.
inline const QString storeWaitingTitle = QStringLiteral("Waiting for Tolvo's Data");
inline const QString storeWaitingMessage =
    QStringLiteral("Another program is using Tolvo's data. Tolvo opens as soon as that program is done.");
inline const QString storeWaitingProgress = QStringLiteral("Waiting for the other program");
inline const QString storeStillBusy = QStringLiteral("Try again once the other program is done.");
inline const QString storeQuit = QStringLiteral("Quit");

// Overlays.
inline const QString migratingTitle = QStringLiteral("Migrating Data...");
inline const QString migratingMessage = QStringLiteral("Please wait while we update your data to the new format");

// Lock screen.
inline const QString lockedTitle = QStringLiteral("Tolvo is Locked");
inline const QString lockedMessage = QStringLiteral("Authenticate to continue");
inline QString unlockWith(const QString& biometricName) { return QStringLiteral("Unlock with ") + biometricName; }
inline const QString disableSecurity = QStringLiteral("Disable Security");
inline const QString authenticationFailedTitle = QStringLiteral("Authentication Failed");
inline const QString authenticationFailedMessage = QStringLiteral("Unable to authenticate. Please try again.");
inline const QString tryAgain = QStringLiteral("Try Again");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString noPasswordCheck =
    QStringLiteral("Tolvo cannot check your password on this system, so it stays locked. Make sure PAM is set up for the "
                   "service \u201Ctolvo\u201D, then try again, or quit.");
inline const QString quit = QStringLiteral("Quit Tolvo");

// Password dialog.
inline const QString passwordDialogTitle = QStringLiteral("Authentication");
inline const QString passwordPlaceholder = QStringLiteral("Password");
inline const QString passwordConfirm = QStringLiteral("OK");

} // namespace tolvo::app::shellText
