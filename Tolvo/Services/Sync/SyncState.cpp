/*
 * Builds SyncState values through named factories, turns them into the status line text, and
 * compares them. Each factory sets the kind and only that kind's payload, so the other fields keep
 * their defaults. Equality and display both switch on the kind and read only the fields that kind
 * uses.
 */
#include "Tolvo/Services/Sync/SyncState.hpp"

#include <algorithm>
#include <cmath>

namespace tolvo::app {

namespace {
namespace texts {
// The %1 is the item count. For example, a count of 12 gives "Synced 12 items".
const QString synced = QStringLiteral("Synced %1 items");
const QString syncReady = QStringLiteral("Sync ready");
const QString waitingForNetwork = QStringLiteral("Waiting for network...");
const QString waitingForAccount = QStringLiteral("Sign in to iCloud to sync");
} // namespace texts
} // namespace

SyncState SyncState::syncing(double progress, QString message) {
    SyncState state;
    state.kind_ = Kind::syncing;
    state.progress_ = progress;
    state.message_ = std::move(message);
    return state;
}

SyncState SyncState::completed(std::int64_t itemCount) {
    SyncState state;
    state.kind_ = Kind::completed;
    state.itemCount_ = itemCount;
    return state;
}

SyncState SyncState::error(QString message) {
    SyncState state;
    state.kind_ = Kind::error;
    state.message_ = std::move(message);
    return state;
}

SyncState SyncState::waitingForNetwork() {
    SyncState state;
    state.kind_ = Kind::waitingForNetwork;
    return state;
}

SyncState SyncState::waitingForAccount() {
    SyncState state;
    state.kind_ = Kind::waitingForAccount;
    return state;
}

QString SyncState::displayText() const {
    switch (kind_) {
    case Kind::syncing: {
        // The check is written as !(progress_ > 0) so that zero, negative and NaN progress all
        // show the message alone.
        if (!(progress_ > 0)) return message_;
        // The integer part of the percentage; a value past any sensible range is capped so the
        // conversion stays defined.
        const double percent = std::trunc(std::min(progress_, 1e12) * 100);
        return message_ + QStringLiteral(" (") + QString::number(static_cast<std::int64_t>(percent)) + QStringLiteral("%)");
    }
    case Kind::completed: return texts::synced.arg(itemCount_);
    case Kind::error: return message_;
    case Kind::idle: return texts::syncReady;
    case Kind::waitingForNetwork: return texts::waitingForNetwork;
    case Kind::waitingForAccount: return texts::waitingForAccount;
    }
    // This is reached only for a Kind value outside the enumerators, and it gives empty text.
    return {};
}

bool SyncState::operator==(const SyncState& other) const {
    // Only the current kind's payload is compared. For example, two error states with the same
    // message are equal whatever their progress fields hold.
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case Kind::syncing: return progress_ == other.progress_ && message_ == other.message_;
    case Kind::completed: return itemCount_ == other.itemCount_;
    case Kind::error: return message_ == other.message_;
    default: return true;
    }
}

} // namespace tolvo::app
