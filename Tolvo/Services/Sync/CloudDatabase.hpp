// No Linux form: this platform has no cloud database (UnavailableCloudAccount offers none), so only
// the tests' fakes answer what is asked here. It stays so that the diagnostics' reading of a cloud
// database keeps working, tested, should a cloud service ever be offered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "Tolvo/Services/Sync/CloudKitDiagnostics.hpp"

namespace tolvo::app {

// A failure answered by the cloud service.
struct CloudError {
    // The cloud service's code for a change token it no longer accepts.
    static constexpr int changeTokenExpired = 21;

    int code = 0;
    QString localizedDescription;

    bool operator==(const CloudError&) const = default;
};

// The answer to a listing of the private database's record zones.
struct CloudZoneListing {
    std::vector<QString> zoneNames; // in the order received
    std::optional<CloudError> error;
};

// One page of a record zone's changes.
struct CloudZoneChangesPage {
    // One entry per modification result, in the order received: the record type of a record that
    // came back, none for a result that failed.
    std::vector<std::optional<QString>> modifiedRecordTypes;
    // Where the next page starts.
    QByteArray changeToken;
    bool moreComing = false;
    // Set when the request failed; the rest of the page is then empty.
    std::optional<CloudError> error;
};

// The user's private cloud database, asked only by the diagnostics. Answers arrive on the GUI
// thread, either within the call or later.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    virtual void fetchAllRecordZones(std::function<void(CloudZoneListing)> answer) = 0;
    // The changes of one zone after `since` (from the beginning when none).
    virtual void fetchRecordZoneChanges(const QString& zoneName, const std::optional<QByteArray>& since,
                                        std::function<void(CloudZoneChangesPage)> answer) = 0;
};

// The diagnostics' look into the database: lists the zones, then reads the mirroring zone's changes
// page by page (at most 100 pages), counting its records and its project records, and hands
// `result` on with canAccessPrivateDB, the zones, the project count and the status line or error
// filled in. `done` is called once, on the GUI thread.
void readCloudZones(std::shared_ptr<CloudDatabase> database, CloudKitDiagnostics result,
                    std::function<void(CloudKitDiagnostics)> done);

} // namespace tolvo::app
