#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace tolvo::app {

// The cloud account's status as the diagnostics report it (the cloud service's own numbering).
enum class CloudAccountStatus { couldNotDetermine = 0, available = 1, restricted = 2, noAccount = 3, temporarilyUnavailable = 4 };

// The result of one diagnostics run: what the account, the network and the private cloud
// database looked like.
struct CloudKitDiagnostics {
    CloudAccountStatus accountStatus = CloudAccountStatus::couldNotDetermine;
    // The service's network flag when the run started.
    bool isNetworkAvailable = false;
    // The private database answered (or, without asking it, a cloud identity is signed in).
    bool canAccessPrivateDB = false;
    int privateZoneCount = 0;
    std::vector<QString> zoneNames;
    // Project records found in the mirroring zone; unknownProjectCount when the zone's change token
    // had expired.
    int cloudProjectCount = 0;
    std::optional<QString> syncStatus;
    std::optional<QString> error;

    static constexpr int unknownProjectCount = -1;

    // One line: the error, else the account's trouble, the network, the status line, the access
    // failure, or the cloud figures ("CloudKit OK: 3 projects in cloud, 2 zones").
    QString summary() const;

    bool operator==(const CloudKitDiagnostics&) const = default;
};

} // namespace tolvo::app
