#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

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

// The signed-in cloud identity of the user and the cloud service behind it. GUI thread only.
class CloudAccount {
public:
    virtual ~CloudAccount() = default;

    // Whether a cloud identity is signed in.
    virtual bool hasIdentity() const = 0;
    // `handler` runs on the GUI thread whenever the signed-in identity changes (sign-in, sign-out,
    // another account); an empty handler stops the calls. One handler at a time.
    virtual void setIdentityChangeHandler(std::function<void()> handler) = 0;
    // The private database of the container, or none when this platform has no cloud service.
    virtual std::shared_ptr<CloudDatabase> privateDatabase(const QString& containerIdentifier) = 0;
};

// The account of this platform: there is no cloud service, so no identity, no database, and no
// change ever.
class UnavailableCloudAccount final : public CloudAccount {
public:
    bool hasIdentity() const override { return false; }
    void setIdentityChangeHandler(std::function<void()>) override {}
    std::shared_ptr<CloudDatabase> privateDatabase(const QString&) override { return nullptr; }
};

} // namespace tolvo::app
