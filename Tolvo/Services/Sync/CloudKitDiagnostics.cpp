/*
 * Turns a diagnostics result into one status line by a fixed precedence, so an earlier finding
 * hides every later one.
 */
#include "Tolvo/Services/Sync/CloudKitDiagnostics.hpp"

namespace tolvo::app {

QString CloudKitDiagnostics::summary() const {
    if (error) return QStringLiteral("Error: ") + *error;
    switch (accountStatus) {
    case CloudAccountStatus::available: break;
    case CloudAccountStatus::couldNotDetermine: return QStringLiteral("Could not determine");
    case CloudAccountStatus::restricted: return QStringLiteral("Restricted");
    case CloudAccountStatus::noAccount: return QStringLiteral("No iCloud Account");
    case CloudAccountStatus::temporarilyUnavailable: return QStringLiteral("Temporarily Unavailable");
    // Reached only for a status value outside the named ones, such as one cast from a number.
    default: return QStringLiteral("Unknown");
    }
    if (!isNetworkAvailable) return QStringLiteral("No network connection");
    // A status line wins over the figures, even when the project count is unknown.
    if (syncStatus) return *syncStatus;
    if (!canAccessPrivateDB) return QStringLiteral("Cannot access CloudKit database");
    if (cloudProjectCount == unknownProjectCount)
        return QStringLiteral("CloudKit OK: %1 zones (count unknown)").arg(privateZoneCount);
    return QStringLiteral("CloudKit OK: %1 projects in cloud, %2 zones").arg(cloudProjectCount).arg(privateZoneCount);
}

} // namespace tolvo::app
