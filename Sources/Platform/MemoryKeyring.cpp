#include "Platform/MemoryKeyring.hpp"

namespace tolvo::platform {

namespace {

std::pair<std::string, std::string> keyOf(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
}

} // namespace

std::optional<KeyringStatus> MemoryKeyring::takeFailure(Operation operation) {
    ++calls_[operation];
    if (unavailable_) return KeyringStatus::unavailable;
    const auto it = scheduled_.find(operation);
    if (it == scheduled_.end()) return std::nullopt;
    const KeyringStatus status = it->second.first;
    if (--it->second.second == 0) scheduled_.erase(it);
    return status;
}

KeyringStatus MemoryKeyring::store(std::string_view service, std::string_view account, std::string_view label,
                                   std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (const auto failure = takeFailure(Operation::store)) return *failure;
    items_[keyOf(service, account)] = Item{std::string(label), std::string(secret)};
    return KeyringStatus::success;
}

KeyringLookup MemoryKeyring::lookup(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (const auto failure = takeFailure(Operation::lookup)) return {*failure, {}};
    const auto it = items_.find(keyOf(service, account));
    if (it == items_.end()) return {KeyringStatus::itemNotFound, {}};
    return {KeyringStatus::success, it->second.secret};
}

KeyringStatus MemoryKeyring::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (const auto failure = takeFailure(Operation::remove)) return *failure;
    return items_.erase(keyOf(service, account)) > 0 ? KeyringStatus::success : KeyringStatus::itemNotFound;
}

KeyringStatus MemoryKeyring::contains(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (const auto failure = takeFailure(Operation::contains)) return *failure;
    return items_.count(keyOf(service, account)) > 0 ? KeyringStatus::success : KeyringStatus::itemNotFound;
}

KeyringAccounts MemoryKeyring::accounts(std::string_view service) {
    std::lock_guard lock(mutex_);
    if (const auto failure = takeFailure(Operation::accounts)) return {*failure, {}};
    KeyringAccounts result;
    for (const auto& [key, item] : items_)
        if (key.first == service) result.accounts.push_back(key.second);
    return result;
}

void MemoryKeyring::failNext(Operation operation, KeyringStatus status, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (count == 0)
        scheduled_.erase(operation);
    else
        scheduled_[operation] = {status, count};
}

void MemoryKeyring::setUnavailable(bool unavailable) {
    std::lock_guard lock(mutex_);
    unavailable_ = unavailable;
}

std::optional<std::string> MemoryKeyring::secret(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(keyOf(service, account));
    return it == items_.end() ? std::nullopt : std::optional<std::string>(it->second.secret);
}

std::optional<std::string> MemoryKeyring::label(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(keyOf(service, account));
    return it == items_.end() ? std::nullopt : std::optional<std::string>(it->second.label);
}

void MemoryKeyring::plant(std::string_view service, std::string_view account, std::string_view secret) {
    std::lock_guard lock(mutex_);
    items_[keyOf(service, account)] = Item{"", std::string(secret)};
}

std::size_t MemoryKeyring::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t MemoryKeyring::callCount(Operation operation) const {
    std::lock_guard lock(mutex_);
    const auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

} // namespace tolvo::platform
