#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Keyring.hpp"

namespace tolvo::platform {

// A keyring held in memory, for tests of everything that keeps secrets. Failures can be scheduled per
// operation, and the items can be read and planted directly (as if another program had written them).
class MemoryKeyring final : public Keyring {
public:
    enum class Operation { store, lookup, remove, contains, accounts };

    KeyringStatus store(std::string_view service, std::string_view account, std::string_view label,
                        std::string_view secret) override;
    KeyringLookup lookup(std::string_view service, std::string_view account) override;
    KeyringStatus remove(std::string_view service, std::string_view account) override;
    KeyringStatus contains(std::string_view service, std::string_view account) override;
    KeyringAccounts accounts(std::string_view service) override;

    // The next `count` calls of `operation` answer `status` without doing anything.
    void failNext(Operation operation, KeyringStatus status = KeyringStatus::failed, std::size_t count = 1);
    // While set, every call answers `unavailable`, as a keyring without a service does.
    void setUnavailable(bool unavailable);

    // The item as stored, bypassing scheduled failures.
    std::optional<std::string> secret(std::string_view service, std::string_view account) const;
    std::optional<std::string> label(std::string_view service, std::string_view account) const;
    void plant(std::string_view service, std::string_view account, std::string_view secret);
    std::size_t itemCount() const;
    // How many times `operation` was called, failed calls included.
    std::size_t callCount(Operation operation) const;

private:
    struct Item {
        std::string label;
        std::string secret;
    };
    using Key = std::pair<std::string, std::string>;

    std::optional<KeyringStatus> takeFailure(Operation operation);

    mutable std::mutex mutex_;
    std::map<Key, Item, std::less<>> items_;
    std::map<Operation, std::pair<KeyringStatus, std::size_t>> scheduled_;
    std::map<Operation, std::size_t> calls_;
    bool unavailable_ = false;
};

} // namespace tolvo::platform
