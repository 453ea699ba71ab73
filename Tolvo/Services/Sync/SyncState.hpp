#pragma once

#include <cstdint>

#include <QMetaType>
#include <QString>

namespace tolvo::app {

// What the sync status service last reported. A plain value: equal when the case and its payload
// are equal (progress compared as a number, the message by content).
class SyncState {
public:
    enum class Kind { syncing, completed, error, idle, waitingForNetwork, waitingForAccount };

    SyncState() = default; // idle

    // A check, a wait or a deep sync is running: `progress` from 0 to 1, `message` names the stage.
    static SyncState syncing(double progress, QString message);
    // The last run ended having counted `itemCount` records.
    static SyncState completed(std::int64_t itemCount);
    // An error to show. The service itself never reports one.
    static SyncState error(QString message);
    static SyncState idle() { return SyncState(); }
    static SyncState waitingForNetwork();
    static SyncState waitingForAccount();

    Kind kind() const { return kind_; }
    bool isSyncing() const { return kind_ == Kind::syncing; }
    // syncing only; 0 otherwise.
    double progress() const { return progress_; }
    // syncing and error only; empty otherwise.
    const QString& message() const { return message_; }
    // completed only; 0 otherwise.
    std::int64_t itemCount() const { return itemCount_; }

    // The one-line text the indicator and the settings show: "Synced 12 items", "Sync ready",
    // "Checking for changes... (30%)".
    QString displayText() const;

    bool operator==(const SyncState& other) const;

private:
    Kind kind_ = Kind::idle;
    double progress_ = 0;
    QString message_;
    std::int64_t itemCount_ = 0;
};

} // namespace tolvo::app

Q_DECLARE_METATYPE(tolvo::app::SyncState)
