/*
 * Tests the diagnostics run of the sync service, which reports account status, network flag,
 * private database access, zone names, a record count and a one-line summary. Each test builds a
 * SyncServiceHarness whose fake account and FakeCloudDatabase answer synchronously, so run() can
 * collect the result right after the call. page, failedPage and records build the zone-change
 * pages that the fake database hands out, one per request. The cases check both the result fields
 * and the summary text that is derived from them.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDoubles/SyncServiceHarness.hpp"

using tolvo::app::CloudAccountStatus;
using tolvo::app::CloudError;
using tolvo::app::CloudKitDiagnostics;
using tolvo::app::CloudKitSyncService;
using tolvo::app::CloudZoneChangesPage;
using tolvo::app::SyncState;
using tolvo::testing::FakeCloudDatabase;
using tolvo::testing::SyncServiceHarness;

namespace {

// The zone whose change pages the diagnostics read; in the paging test every change request
// checked goes to this name.
const QString mirroringZone = QStringLiteral("com.apple.coredata.cloudkit.zone");

// After a failed expectation this returns a default CloudKitDiagnostics, so the calling test goes
// on checking instead of throwing from value().
CloudKitDiagnostics run(SyncServiceHarness& h) {
    std::optional<CloudKitDiagnostics> result;
    h.service->runDiagnostics([&](CloudKitDiagnostics d) { result = std::move(d); });
    EXPECT_TRUE(result.has_value()) << "the fakes answer at once, so the result must be there";
    return result.value_or(CloudKitDiagnostics{});
}

// One successful page. Each entry of types is a changed record's type, or nullopt for a record
// that came back failed. token is what the next request must carry, and moreComing tells the
// service to ask again.
CloudZoneChangesPage page(std::vector<std::optional<QString>> types, const char* token, bool moreComing) {
    CloudZoneChangesPage p;
    p.modifiedRecordTypes = std::move(types);
    p.changeToken = token;
    p.moreComing = moreComing;
    return p;
}

// A page that carries only an error. CloudError::changeTokenExpired gets its own status, while any
// other code becomes the result's error, as the cases below show.
CloudZoneChangesPage failedPage(int code, const char* description) {
    CloudZoneChangesPage p;
    p.error = CloudError{code, QString::fromUtf8(description)};
    return p;
}

// Builds a page's record list in a fixed order; for example records(1, 15, 2) is one "CD_Project",
// fifteen "CD_Variable" and two failures, 18 entries in all.
std::vector<std::optional<QString>> records(int projects, int others, int failures) {
    std::vector<std::optional<QString>> types;
    for (int i = 0; i < projects; ++i) types.emplace_back(QStringLiteral("CD_Project"));
    for (int i = 0; i < others; ++i) types.emplace_back(QStringLiteral("CD_Variable"));
    for (int i = 0; i < failures; ++i) types.emplace_back(std::nullopt);
    return types;
}

} // namespace

// Swaps in the real platform account but keeps the other fakes. runDue lets the account check
// scheduled at creation finish, so `before` is the settled state, and the last expectation shows
// that diagnostics leave the sync state alone.
TEST(CloudKitDiagnostics, OnLinuxItSaysICloudIsNotAvailableWithoutAnyRequest) {
    SyncServiceHarness h;
    auto dependencies = h.environment.dependencies();
    dependencies.account = CloudKitSyncService::systemDependencies().account;
    h.service = std::make_unique<CloudKitSyncService>(dependencies);
    h.environment.scheduler->runDue();
    const SyncState before = h.service->syncState();

    const auto result = run(h);
    EXPECT_EQ(result.accountStatus, CloudAccountStatus::noAccount);
    EXPECT_TRUE(result.isNetworkAvailable);
    EXPECT_FALSE(result.canAccessPrivateDB);
    EXPECT_EQ(result.privateZoneCount, 0);
    EXPECT_TRUE(result.zoneNames.empty());
    EXPECT_EQ(result.cloudProjectCount, 0);
    EXPECT_EQ(result.syncStatus, std::nullopt);
    EXPECT_EQ(result.error, QStringLiteral("iCloud is not available on this platform"));
    // Any error wins the summary, with "Error: " put before it.
    EXPECT_EQ(result.summary().toStdString(), "Error: iCloud is not available on this platform");
    EXPECT_EQ(h.service->syncState(), before);
}

// With asksCloudDatabase off, the answer comes from the account alone: database access follows
// sign-in and a fixed status line is given. When signed out, the summary's account rule comes
// before that line.
TEST(CloudKitDiagnostics, WithoutLeaveToAskTheCloudDatabaseNoRequestIsMade) {
    for (const bool signedIn : {true, false}) {
        SyncServiceHarness h;
        h.environment.account->signedIn = signedIn;
        h.environment.account->database = std::make_shared<FakeCloudDatabase>();
        h.environment.asksCloudDatabase = false;
        h.start();
        const auto result = run(h);
        EXPECT_EQ(h.environment.account->database->requestCount(), 0);
        EXPECT_EQ(result.canAccessPrivateDB, signedIn);
        EXPECT_EQ(result.syncStatus, QStringLiteral("CloudKit sync via SwiftData (direct distribution mode)"));
        EXPECT_EQ(result.summary().toStdString(),
                  signedIn ? "CloudKit sync via SwiftData (direct distribution mode)" : "No iCloud Account");
    }
}

// A signed-in user with a network, answered by a fake private database.
TEST(CloudKitDiagnostics, SignedInAnswersOfThePrivateDatabase) {
    using Setup = std::function<void(FakeCloudDatabase&)>;
    // One case per way the private database can answer, with the expected access flag, zone count,
    // project count (-1 when unknown), status line, error and summary.
    const struct {
        const char* name;
        Setup setup;
        bool canAccess;
        int zones;
        int projects;
        std::optional<QString> syncStatus;
        std::optional<QString> error;
        const char* summary;
    } cases[] = {
        {"the zone listing fails",
         [](FakeCloudDatabase& db) {
             // Listing the zones fails, so access is false, no zones are reported and the summary
             // carries the error.
             db.zones.error = CloudError{4, "The network connection was lost."};
         },
         false, 0, 0, std::nullopt, QStringLiteral("The network connection was lost."),
         "Error: The network connection was lost."},
        {"no zones", [](FakeCloudDatabase&) {}, true, 0, 0,
         QStringLiteral("CoreData CloudKit zone not found - sync may not be initialized"), std::nullopt,
         "CoreData CloudKit zone not found - sync may not be initialized"},
        {"an empty mirroring zone",
         [](FakeCloudDatabase& db) {
             // The zone exists but the fake has no pages to give, so the project count stays 0 and
             // the status says the zone is empty.
             db.zones.zoneNames = {"_defaultZone", mirroringZone};
         },
         true, 2, 0, QStringLiteral("No data in CloudKit zone"), std::nullopt, "No data in CloudKit zone"},
        {"40 records over two pages, 3 of them projects",
         [](FakeCloudDatabase& db) {
             db.zones.zoneNames = {mirroringZone};
             // The two pages hold 22 and 18 entries, which gives 40 records with the failed ones
             // included, and 2 + 1 = 3 projects. The first page's moreComing is what makes the
             // service ask for the second.
             db.pages = {page(records(2, 20, 0), "t1", true), page(records(1, 15, 2), "t2", false)};
         },
         true, 1, 3, QStringLiteral("40 total records in CloudKit"), std::nullopt, "40 total records in CloudKit"},
        {"a change token expiring on a later page",
         [](FakeCloudDatabase& db) {
             db.zones.zoneNames = {mirroringZone};
             // An expired token on the second page still counts the zone as found, but the project
             // count becomes -1 and no error is set.
             db.pages = {page(records(2, 3, 0), "t1", true), failedPage(CloudError::changeTokenExpired, "expired")};
         },
         true, 1, -1, QStringLiteral("Zone exists (token expired - data may exist)"), std::nullopt,
         "Zone exists (token expired - data may exist)"},
        {"another failure on a later page drops the counts",
         [](FakeCloudDatabase& db) {
             db.zones.zoneNames = {mirroringZone};
             // Any other error on a later page throws away the counts already taken from the first
             // page and becomes the error, prefixed with "CloudKit error: ".
             db.pages = {page(records(2, 3, 0), "t1", true), failedPage(7, "Request rate limited")};
         },
         true, 1, 0, std::nullopt, QStringLiteral("CloudKit error: Request rate limited"),
         "Error: CloudKit error: Request rate limited"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncServiceHarness h;
        auto database = std::make_shared<FakeCloudDatabase>();
        c.setup(*database);
        h.environment.account->database = database;
        h.start();
        const auto result = run(h);
        EXPECT_EQ(result.accountStatus, CloudAccountStatus::available);
        EXPECT_TRUE(result.isNetworkAvailable);
        EXPECT_EQ(result.canAccessPrivateDB, c.canAccess);
        EXPECT_EQ(result.privateZoneCount, c.zones);
        EXPECT_EQ(static_cast<int>(result.zoneNames.size()), c.zones);
        EXPECT_EQ(result.cloudProjectCount, c.projects);
        EXPECT_EQ(result.syncStatus, c.syncStatus);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.summary().toStdString(), c.summary);
        // Each case asks the account for exactly one container, the app's own identifier.
        EXPECT_EQ(h.environment.account->containersAsked, std::vector<QString>{"iCloud.com.mossgatelabs.tolvo"});
    }
}

// The fake has 150 pages and every one says more is coming, so only the service's limit of 100
// requests ends the paging.
TEST(CloudKitDiagnostics, ZonePagesFollowTheirChangeTokensForAtMostAHundredPages) {
    SyncServiceHarness h;
    auto database = std::make_shared<FakeCloudDatabase>();
    database->zones.zoneNames = {"other", mirroringZone, mirroringZone};
    for (int i = 0; i < 150; ++i) database->pages.push_back(page(records(1, 0, 0), ("t" + std::to_string(i)).c_str(), true));
    h.environment.account->database = database;
    h.start();

    const auto result = run(h);
    // The first request has no token and request n carries the token of page n-1, so request 99
    // carries "t98". With 100 pages of one project each, the count is 100.
    ASSERT_EQ(database->changeRequests.size(), 100u);
    EXPECT_EQ(database->changeRequests[0].first, mirroringZone);
    EXPECT_EQ(database->changeRequests[0].second, std::nullopt);
    EXPECT_EQ(database->changeRequests[1].second, QByteArray("t0"));
    EXPECT_EQ(database->changeRequests[99].second, QByteArray("t98"));
    EXPECT_EQ(result.cloudProjectCount, 100);
    // Zone names are reported as they were listed, the duplicate included.
    EXPECT_EQ(result.zoneNames, (std::vector<QString>{"other", mirroringZone, mirroringZone}));
    EXPECT_EQ(result.summary().toStdString(), "100 total records in CloudKit");
}

TEST(CloudKitDiagnostics, TheNetworkFlagIsReadAtTheStart) {
    SyncServiceHarness h;
    h.environment.account->database = std::make_shared<FakeCloudDatabase>();
    h.start();
    // The network is reported lost after start and before the run; this shows the flag is read
    // when diagnostics begin. The summary's network rule comes before the status line.
    h.environment.network->report(false);
    const auto result = run(h);
    EXPECT_FALSE(result.isNetworkAvailable);
    EXPECT_EQ(result.summary().toStdString(), "No network connection");
}

// Each case sets the fields and checks which summary rule wins. The order is: an error, then any
// account status other than available (an out-of-range value reads "Unknown"), then a missing
// network, then a status line, then missing database access, then the counts, where -1 projects
// reads "count unknown".
TEST(CloudKitDiagnostics, SummaryRulesInOrder) {
    const auto make = [](CloudAccountStatus status, bool network, bool access, int zones, int projects,
                         std::optional<QString> syncStatus, std::optional<QString> error) {
        CloudKitDiagnostics d;
        d.accountStatus = status;
        d.isNetworkAvailable = network;
        d.canAccessPrivateDB = access;
        d.privateZoneCount = zones;
        d.cloudProjectCount = projects;
        d.syncStatus = std::move(syncStatus);
        d.error = std::move(error);
        return d;
    };
    using S = CloudAccountStatus;
    const struct {
        CloudKitDiagnostics value;
        const char* summary;
    } cases[] = {
        {make(S::noAccount, false, false, 0, 0, QStringLiteral("status"), QStringLiteral("boom")), "Error: boom"},
        {make(S::couldNotDetermine, true, true, 1, 1, std::nullopt, std::nullopt), "Could not determine"},
        {make(S::restricted, true, true, 1, 1, std::nullopt, std::nullopt), "Restricted"},
        {make(S::noAccount, true, true, 2, 3, QStringLiteral("status"), std::nullopt), "No iCloud Account"},
        {make(S::temporarilyUnavailable, true, true, 1, 1, std::nullopt, std::nullopt), "Temporarily Unavailable"},
        {make(static_cast<S>(9), true, true, 1, 1, std::nullopt, std::nullopt), "Unknown"},
        {make(S::available, false, true, 1, 1, QStringLiteral("status"), std::nullopt), "No network connection"},
        {make(S::available, true, false, 1, 1, QStringLiteral("status"), std::nullopt), "status"},
        {make(S::available, true, false, 1, 1, std::nullopt, std::nullopt), "Cannot access CloudKit database"},
        {make(S::available, true, true, 2, -1, std::nullopt, std::nullopt), "CloudKit OK: 2 zones (count unknown)"},
        {make(S::available, true, true, 2, 3, std::nullopt, std::nullopt), "CloudKit OK: 3 projects in cloud, 2 zones"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.summary().toStdString(), c.summary);
}
