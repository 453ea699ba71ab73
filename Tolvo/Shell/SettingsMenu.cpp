/*
 * Builds the settings menu and keeps its "Sync Now" item in step with the sync service.
 * syncItemFor maps a sync state to a title, symbol and busy flag, and followSyncState applies that
 * result to the action whenever the service reports a new state or a change in cloud availability.
 * syncNow starts the service's sync. The sheet items emit sheetRequested with their sheet, and
 * "Check for Updates..." is enabled or disabled by the update view model's signal.
 */
#include "Tolvo/Shell/SettingsMenu.hpp"

#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/Services/Updater.hpp"

namespace tolvo::app {

SettingsMenu::SyncItem SettingsMenu::syncItemFor(const SyncState& state, bool cloudSyncAvailable) {
    using Kind = SyncState::Kind;
    const bool waitsForCloud = state.kind() == Kind::waitingForNetwork || state.kind() == Kind::waitingForAccount;
    // Without cloud sync "Sync Now" is the local count and repair: nothing to wait for.
    if (!cloudSyncAvailable && waitsForCloud) return {shellText::syncNow, QStringLiteral("arrow.triangle.2.circlepath"), false};
    switch (state.kind()) {
    case Kind::syncing: return {shellText::syncing, QStringLiteral("arrow.triangle.2.circlepath.icloud"), true};
    case Kind::completed: return {shellText::syncNow, QStringLiteral("checkmark.icloud.fill"), false};
    case Kind::error: return {shellText::syncNow, QStringLiteral("exclamationmark.icloud"), false};
    case Kind::idle: return {shellText::syncNow, QStringLiteral("checkmark.icloud"), false};
    case Kind::waitingForNetwork: return {shellText::syncing, QStringLiteral("wifi.slash"), true};
    case Kind::waitingForAccount: return {shellText::syncing, QStringLiteral("person.crop.circle.badge.questionmark"), true};
    }
    // Reached only for a kind outside the listed cases, and shown like idle.
    return {shellText::syncNow, QStringLiteral("checkmark.icloud"), false};
}

SettingsMenu::SettingsMenu(const AppServices& services, QWidget* parent)
    : QMenu(shellText::settings, parent), services_(services) {
    setObjectName(QStringLiteral("settingsMenu"));
    setToolTipsVisible(true);

    syncNow_ = addAction(QString());
    syncNow_->setObjectName(QStringLiteral("syncNowAction"));
    connect(syncNow_, &QAction::triggered, this, &SettingsMenu::syncNow);
    // Without a sync service nothing is connected, so the item keeps the idle look set below.
    if (services_.syncService != nullptr) {
        connect(services_.syncService, &CloudKitSyncService::syncStateChanged, this, &SettingsMenu::followSyncState);
        connect(services_.syncService, &CloudKitSyncService::isCloudSyncAvailableChanged, this, &SettingsMenu::followSyncState);
    }
    // The signals fire only on later changes, so this call gives the empty-titled action its first
    // title, symbol and enabled state.
    followSyncState();
    addSheetItem(QStringLiteral("info.circle"), shellText::iCloudSyncDetails, "iCloudSyncDetailsAction",
                 SettingsSheet::cloudKitDebug);
    addSeparator();
    addSheetItem(QStringLiteral("lock.shield.fill"), shellText::securityAndPrivacy, "securityAction", SettingsSheet::security);
    addSheetItem(QStringLiteral("terminal.fill"), shellText::mcpServer, "mcpServerAction", SettingsSheet::mcpSettings);
    if (services_.updater != nullptr) {
        updates_ = new CheckForUpdatesViewModel(*services_.updater, this);
        checkForUpdates_ = addAction(SymbolIcon::icon(QStringLiteral("arrow.triangle.2.circlepath")), shellText::checkForUpdates);
        checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
        checkForUpdates_->setEnabled(updates_->canCheckForUpdates());
        connect(updates_, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, checkForUpdates_, &QAction::setEnabled);
        connect(checkForUpdates_, &QAction::triggered, updates_, &CheckForUpdatesViewModel::checkForUpdates);
    }
    addSheetItem(QStringLiteral("envelope.fill"), shellText::sendFeedback, "feedbackAction", SettingsSheet::feedback);
    addSeparator();
    addSheetItem(QStringLiteral("questionmark.circle"), shellText::helpAndCLIDocs, "helpAction", SettingsSheet::help);
}

QAction* SettingsMenu::addSheetItem(const QString& symbol, const QString& text, const char* name, SettingsSheet sheet) {
    QAction* action = addAction(SymbolIcon::icon(symbol), uiText::literal(text));
    action->setObjectName(QString::fromLatin1(name));
    // The sheet is captured by value, so each action emits its own sheet.
    connect(action, &QAction::triggered, this, [this, sheet] { emit sheetRequested(sheet); });
    return action;
}

void SettingsMenu::followSyncState() {
    const CloudKitSyncService* sync = services_.syncService;
    const SyncItem item =
        sync != nullptr ? syncItemFor(sync->syncState(), sync->isCloudSyncAvailable()) : syncItemFor(SyncState::idle());
    syncNow_->setText(item.title);
    syncNow_->setIcon(SymbolIcon::icon(item.symbol));
    syncNow_->setEnabled(!item.busy);
}

void SettingsMenu::syncNow() {
    // Does nothing while the item is busy, even when called directly, or when the service or model
    // context is missing.
    if (services_.syncService == nullptr || services_.modelContext == nullptr || !syncNow_->isEnabled()) return;
    services_.syncService->syncNow(*services_.modelContext);
}

} // namespace tolvo::app
