#pragma once

#include <memory>
#include <mutex>

#include "Platform/Keyring.hpp"

namespace tolvo::platform {

// The user's keyring as the programs use it: the Secret Service keyring, whose library (and libsecret
// and GLib with it) is loaded on the first call, and only when there is a session bus to talk to. Without
// a bus, or when the library is missing or does not load, every call answers `unavailable`, which is
// what the Secret Service keyring itself answers without a bus; either way that is settled on the first
// call and kept for the life of this object.
class SessionKeyring final : public Keyring {
public:
    SessionKeyring();
    ~SessionKeyring() override;
    SessionKeyring(const SessionKeyring&) = delete;
    SessionKeyring& operator=(const SessionKeyring&) = delete;

    KeyringStatus store(std::string_view service, std::string_view account, std::string_view label,
                        std::string_view secret) override;
    KeyringLookup lookup(std::string_view service, std::string_view account) override;
    KeyringStatus remove(std::string_view service, std::string_view account) override;
    KeyringStatus contains(std::string_view service, std::string_view account) override;
    KeyringAccounts accounts(std::string_view service) override;

private:
    // The loaded keyring, or nullptr when there is none to be had.
    Keyring* keyring();

    std::once_flag loaded_;
    std::unique_ptr<Keyring> keyring_;
};

} // namespace tolvo::platform
