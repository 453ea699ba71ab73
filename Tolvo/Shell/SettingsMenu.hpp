#pragma once

#include <QMenu>
#include <QString>

#include "Tolvo/Shell/Destinations.hpp"
#include "Tolvo/Services/Sync/SyncState.hpp"
#include "Tolvo/UI/AppServices.hpp"

namespace tolvo::app {

class CheckForUpdatesViewModel;

// The main window's settings menu, in order: "Sync Now" (its title, symbol and enabled state follow
// the sync state) and "iCloud Sync Details", a divider, "Security & Privacy", "MCP Server", "Check for
// Updates..." (only with an updater, enabled while it can check), "Send Feedback", a divider and
// "Help & CLI Docs". The sheets are asked for through sheetRequested. Named "settingsMenu"; its
// actions "syncNowAction", "iCloudSyncDetailsAction", "securityAction", "mcpServerAction",
// "checkForUpdatesAction", "feedbackAction" and "helpAction".
class SettingsMenu : public QMenu {
    Q_OBJECT

public:
    struct SyncItem {
        QString title;
        QString symbol;
        bool busy; // the item is disabled
    };
    // While cloud sync is unavailable (always on Linux) a missing account or network does not make
    // the item busy: "Sync Now" then runs the local count and repair.
    static SyncItem syncItemFor(const SyncState& state, bool cloudSyncAvailable = true);

    // Uses the sync service, the model context and the updater of `services`.
    explicit SettingsMenu(const AppServices& services, QWidget* parent = nullptr);

    QAction* syncNowAction() const { return syncNow_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }

    // "Sync Now": the sync service's local count and repair (or the cloud check where there is one).
    void syncNow();

signals:
    void sheetRequested(tolvo::app::SettingsSheet sheet);

private:
    void followSyncState();
    QAction* addSheetItem(const QString& symbol, const QString& text, const char* name, SettingsSheet sheet);

    AppServices services_;
    QAction* syncNow_;
    QAction* checkForUpdates_ = nullptr;
    CheckForUpdatesViewModel* updates_ = nullptr;
};

} // namespace tolvo::app
