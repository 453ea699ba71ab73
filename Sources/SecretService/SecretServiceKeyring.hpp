#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "Platform/Keyring.hpp"

namespace tolvo::platform {

// The user's keyring through the Secret Service (libsecret over the session bus). Items carry exactly
// the attributes "service" and "account"; the secret travels only as the secret.
//
// It never prompts: an item or collection that is locked, or a missing default collection that the
// service would want to create, is reported instead of shown to the user. Every call gives up after
// `timeout`. When the service cannot be reached at all (no session bus, no Secret Service, no answer in
// time) that is remembered, and every later call answers `unavailable` at once. GLib's log messages are
// sent to stderr, never to stdout (tolvo-mcp speaks its protocol there).
//
// It lives in the library tolvo-secret-service with libsecret and GLib, which the programs load only
// when there is a session bus (Platform/SessionKeyring.hpp); only tests link it directly.
class SecretServiceKeyring final : public Keyring {
public:
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    ~SecretServiceKeyring() override;
    SecretServiceKeyring(const SecretServiceKeyring&) = delete;
    SecretServiceKeyring& operator=(const SecretServiceKeyring&) = delete;

    KeyringStatus store(std::string_view service, std::string_view account, std::string_view label,
                        std::string_view secret) override;
    KeyringLookup lookup(std::string_view service, std::string_view account) override;
    KeyringStatus remove(std::string_view service, std::string_view account) override;
    KeyringStatus contains(std::string_view service, std::string_view account) override;
    KeyringAccounts accounts(std::string_view service) override;

    // True once the service was found unreachable; it is not tried again in this object's lifetime.
    bool isUnavailable() const;

private:
    struct Session;

    mutable std::mutex mutex_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Session> session_;
};

} // namespace tolvo::platform
