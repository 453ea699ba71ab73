/*
 * Builds the diagnostics' view of the private cloud database in two asynchronous steps. First it
 * lists the zones. Then, only when the mirroring zone is among them, it reads that zone's changes
 * page by page. Each page's answer sends the next request, so the reads run one after another. A
 * shared ZoneRead carries the partial result and the running counts from one callback to the next.
 * Every path that ends the read calls `done` once with the filled result.
 */
#include "Tolvo/Services/Sync/CloudDatabase.hpp"

#include <algorithm>
#include <utility>

namespace tolvo::app {

namespace {

namespace texts {
const QString mirroringZoneNotFound = QStringLiteral("CoreData CloudKit zone not found - sync may not be initialized");
const QString tokenExpired = QStringLiteral("Zone exists (token expired - data may exist)");
const QString cloudKitErrorPrefix = QStringLiteral("CloudKit error: ");
const QString totalRecords = QStringLiteral("%1 total records in CloudKit");
const QString noDataInZone = QStringLiteral("No data in CloudKit zone");
} // namespace texts

const QString mirroringZoneName = QStringLiteral("com.apple.coredata.cloudkit.zone");
const QString projectRecordType = QStringLiteral("CD_Project");
// Caps the read: once 100 pages have been read, the counts so far are reported even when the
// service says more is coming.
constexpr int maximumZonePages = 100;

// Reads the mirroring zone page by page and hands the finished result on.
struct ZoneRead {
    std::shared_ptr<CloudDatabase> database;
    CloudKitDiagnostics result;
    std::function<void(CloudKitDiagnostics)> done;
    // Running counts across pages. `pages` feeds the cap. `records` counts every modification
    // result, failed ones included. `projects` counts only results whose type is the project
    // record type.
    int pages = 0;
    int records = 0;
    int projects = 0;
};

// Every pending callback captures the shared_ptr, so the ZoneRead and its database stay alive
// while a page request is outstanding.
void readZonePage(const std::shared_ptr<ZoneRead>& read, std::optional<QByteArray> since) {
    read->database->fetchRecordZoneChanges(mirroringZoneName, since, [read](CloudZoneChangesPage page) {
        auto& result = read->result;
        if (page.error) {
            // What earlier pages counted is dropped with the failure.
            if (page.error->code == CloudError::changeTokenExpired) {
                result.cloudProjectCount = CloudKitDiagnostics::unknownProjectCount;
                result.syncStatus = texts::tokenExpired;
            } else {
                result.error = texts::cloudKitErrorPrefix + page.error->localizedDescription;
            }
            read->done(std::move(result));
            return;
        }
        ++read->pages;
        for (const auto& recordType : page.modifiedRecordTypes) {
            ++read->records;
            // For example, a page with a project, a variable and one failed result adds 3 records
            // and 1 project.
            if (recordType && *recordType == projectRecordType) ++read->projects;
        }
        if (page.moreComing && read->pages < maximumZonePages) {
            readZonePage(read, page.changeToken);
            return;
        }
        result.cloudProjectCount = read->projects;
        // Zero records, even after several pages, gives the no-data line rather than "0 total
        // records".
        result.syncStatus = read->records > 0 ? texts::totalRecords.arg(read->records) : texts::noDataInZone;
        read->done(std::move(result));
    });
}

} // namespace

void readCloudZones(std::shared_ptr<CloudDatabase> database, CloudKitDiagnostics result,
                    std::function<void(CloudKitDiagnostics)> done) {
    database->fetchAllRecordZones(
        [database, result = std::move(result), done = std::move(done)](CloudZoneListing listing) mutable {
            if (listing.error) {
                result.canAccessPrivateDB = false;
                result.error = listing.error->localizedDescription;
                done(std::move(result));
                return;
            }
            result.canAccessPrivateDB = true;
            result.zoneNames = std::move(listing.zoneNames);
            result.privateZoneCount = static_cast<int>(result.zoneNames.size());
            // This is an exact match on the zone name. Without the zone, no change request is made
            // and the project count stays as the caller passed it.
            const bool mirrored =
                std::find(result.zoneNames.begin(), result.zoneNames.end(), mirroringZoneName) != result.zoneNames.end();
            if (!mirrored) {
                result.syncStatus = texts::mirroringZoneNotFound;
                done(std::move(result));
                return;
            }
            auto read = std::make_shared<ZoneRead>();
            read->database = database;
            read->result = std::move(result);
            read->done = done;
            readZonePage(read, std::nullopt);
        });
}

} // namespace tolvo::app
