#pragma once

#include <functional>
#include <memory>

#include <QString>

namespace tolvo::app {

class CloudDatabase;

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
