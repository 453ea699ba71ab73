#include "Platform/SessionKeyring.hpp"

#include "Platform/KeyringModule.hpp"
#include "Platform/SessionBus.hpp"

namespace tolvo::platform {

SessionKeyring::SessionKeyring() = default;

SessionKeyring::~SessionKeyring() = default;

Keyring* SessionKeyring::keyring() {
    std::call_once(loaded_, [this] {
        // Without a bus the library would only find out what this already knows, after mapping a dozen
        // shared libraries to do so.
        if (sessionBusExists()) keyring_ = loadKeyringModule(secretServiceModulePath());
    });
    return keyring_.get();
}

KeyringStatus SessionKeyring::store(std::string_view service, std::string_view account, std::string_view label,
                                    std::string_view secret) {
    Keyring* loaded = keyring();
    return loaded ? loaded->store(service, account, label, secret) : KeyringStatus::unavailable;
}

KeyringLookup SessionKeyring::lookup(std::string_view service, std::string_view account) {
    Keyring* loaded = keyring();
    return loaded ? loaded->lookup(service, account) : KeyringLookup{KeyringStatus::unavailable, {}};
}

KeyringStatus SessionKeyring::remove(std::string_view service, std::string_view account) {
    Keyring* loaded = keyring();
    return loaded ? loaded->remove(service, account) : KeyringStatus::unavailable;
}

KeyringStatus SessionKeyring::contains(std::string_view service, std::string_view account) {
    Keyring* loaded = keyring();
    return loaded ? loaded->contains(service, account) : KeyringStatus::unavailable;
}

KeyringAccounts SessionKeyring::accounts(std::string_view service) {
    Keyring* loaded = keyring();
    return loaded ? loaded->accounts(service) : KeyringAccounts{KeyringStatus::unavailable, {}};
}

} // namespace tolvo::platform
