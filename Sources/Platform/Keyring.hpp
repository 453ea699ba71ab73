#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::platform {

// Outcome of a keyring call. The numbers follow the keychain's status codes, so an error message that
// shows one ("Keychain error: -25308") means the same thing whichever keyring produced it.
enum class KeyringStatus : std::int32_t {
    success = 0,
    itemNotFound = -25300,
    // No keyring service can be reached: no session bus, no Secret Service, or it did not answer in time.
    unavailable = -25291,
    // The item or its collection is locked, and unlocking it would need a prompt.
    interactionNotAllowed = -25308,
    // Anything else the service refused.
    failed = -26276,
};

struct KeyringLookup {
    KeyringStatus status = KeyringStatus::itemNotFound;
    std::string secret; // the stored bytes, only when status is success
};

struct KeyringAccounts {
    KeyringStatus status = KeyringStatus::success;
    std::vector<std::string> accounts; // only when status is success; no secret is read
};

// A store of secrets outside the program, keyed by the attributes (service, account). The secret travels
// only as the secret: it never appears in the attributes or in the label. Implementations are safe to
// call from several threads and never ask the user anything.
class Keyring {
public:
    virtual ~Keyring() = default;

    // Creates the item of (service, account) or replaces its secret and label.
    virtual KeyringStatus store(std::string_view service, std::string_view account, std::string_view label,
                                std::string_view secret) = 0;

    // The secret of (service, account); itemNotFound when there is none.
    virtual KeyringLookup lookup(std::string_view service, std::string_view account) = 0;

    // Removes every item of (service, account); itemNotFound when there was none.
    virtual KeyringStatus remove(std::string_view service, std::string_view account) = 0;

    // success when an item of (service, account) exists, itemNotFound when none does; the secret is
    // not read.
    virtual KeyringStatus contains(std::string_view service, std::string_view account) = 0;

    // The accounts of every item of `service` whose account can be read (a locked item may hide it),
    // each once; success with none when there are none.
    virtual KeyringAccounts accounts(std::string_view service) = 0;
};

} // namespace tolvo::platform
