#include "TolvoCore/Services/KeychainService.hpp"

#include <map>
#include <unordered_set>

#include "Platform/AesGcm.hpp"
#include "Platform/SessionKeyring.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace {

using platform::KeyringStatus;

// The label people see in a keyring manager; the value is never part of it.
std::string itemLabel(const std::string& account) { return "Tolvo secret " + account; }

} // namespace

KeychainError::KeychainError(Case errorCase, std::int32_t status)
    : LocalizedError(description(errorCase, status)), case_(errorCase), status_(status) {}

std::string KeychainError::description(Case errorCase, std::int32_t status) {
    switch (errorCase) {
    case Case::unexpectedStatus: return "Keychain error: " + std::to_string(status);
    case Case::duplicateItem: return "Item already exists in Keychain";
    case Case::itemNotFound: return "Item not found in Keychain";
    case Case::invalidData: return "Invalid data format";
    }
    return {};
}

KeychainService& KeychainService::shared() {
    static platform::SessionKeyring keyring;
    static KeychainService instance(keyring, SecureStorage::shared());
    return instance;
}

KeychainService::KeychainService(platform::Keyring& keyring, SecureStorage& secureStorage)
    : keyring_(keyring), secureStorage_(secureStorage) {}

void KeychainService::saveToKeychain(std::string_view value, const std::string& account) {
    if (!text::isValidUtf8(value)) throw KeychainError::invalidData();
    try {
        deleteFromKeychain(account);
    } catch (const KeychainError&) {
        // The store below replaces an item that could not be deleted, or fails and says so.
    }
    const KeyringStatus status = keyring_.store(serviceName, account, itemLabel(account), value);
    if (status != KeyringStatus::success) throw KeychainError::unexpectedStatus(static_cast<std::int32_t>(status));
}

std::string KeychainService::retrieveFromKeychain(const std::string& account) {
    platform::KeyringLookup found = keyring_.lookup(serviceName, account);
    if (found.status == KeyringStatus::itemNotFound) throw KeychainError::itemNotFound();
    if (found.status != KeyringStatus::success) throw KeychainError::unexpectedStatus(static_cast<std::int32_t>(found.status));
    if (!text::isValidUtf8(found.secret)) throw KeychainError::invalidData();
    return std::move(found.secret);
}

void KeychainService::deleteFromKeychain(const std::string& account) {
    const KeyringStatus status = keyring_.remove(serviceName, account);
    if (status != KeyringStatus::success && status != KeyringStatus::itemNotFound)
        throw KeychainError::unexpectedStatus(static_cast<std::int32_t>(status));
}

bool KeychainService::existsInKeychain(const std::string& account) {
    return keyring_.contains(serviceName, account) == KeyringStatus::success;
}

void KeychainService::save(std::string_view value, const Uuid& id) {
    std::lock_guard guard(mutex_);
    const std::string account = id.uuidString();
    try {
        saveToKeychain(value, account);
    } catch (const KeychainError&) {
        // The file below is the copy every program reads; the keyring is a convenience on top of it.
    }
    secureStorage_.save(value, id);
}

std::string KeychainService::retrieve(const Uuid& id) {
    std::lock_guard guard(mutex_);
    try {
        return retrieveFromKeychain(id.uuidString());
    } catch (const KeychainError&) {
        // Missing, locked or unavailable: the file holds every value and answers instead.
    }
    return secureStorage_.retrieve(id);
}

void KeychainService::remove(const Uuid& id) noexcept {
    try {
        std::lock_guard guard(mutex_);
        try {
            deleteFromKeychain(id.uuidString());
        } catch (const KeychainError&) {
            // A keyring item left behind is never read once the file has no entry and no record refers to it.
        }
        secureStorage_.remove(id);
    } catch (...) {
        // Nothing to report: a value left behind is an orphan, never a record without its value.
    }
}

void KeychainService::removeMany(const std::vector<Uuid>& ids) noexcept {
    if (ids.empty()) return;
    try {
        std::lock_guard guard(mutex_);
        for (const Uuid& id : ids) {
            try {
                deleteFromKeychain(id.uuidString());
            } catch (const KeychainError&) {}
        }
        secureStorage_.removeMany(ids);
    } catch (...) {
        // As in remove: values left behind are orphans, never records without their values.
    }
}

bool KeychainService::exists(const Uuid& id) noexcept {
    try {
        std::lock_guard guard(mutex_);
        return existsInKeychain(id.uuidString()) || secureStorage_.exists(id);
    } catch (...) {
        return false;
    }
}

void KeychainService::migrateToSecureStorage(const std::vector<Uuid>& variableIds) {
    std::lock_guard guard(mutex_);
    std::map<Uuid, std::string> missing;
    // The values read out of the keyring are wiped once the file holds them, or the write failed.
    struct WipeOnExit {
        std::map<Uuid, std::string>& values;
        ~WipeOnExit() {
            for (auto& entry : values) platform::wipe(entry.second);
        }
    } wipeOnExit{missing};
    for (const Uuid& id : variableIds) {
        std::string value;
        try {
            value = retrieveFromKeychain(id.uuidString());
        } catch (const KeychainError&) {
            continue;
        }
        // A keyring value never replaces what the file already holds for the same id.
        if (secureStorage_.exists(id)) {
            platform::wipe(value);
            continue;
        }
        missing.insert_or_assign(id, std::move(value));
    }
    if (missing.empty()) return;
    secureStorage_.saveAll(missing);
}

std::vector<SecretSaveResult> KeychainService::saveMany(const std::vector<std::pair<Uuid, std::string>>& entries) {
    std::lock_guard guard(mutex_);
    std::vector<SecretSaveResult> results;
    results.reserve(entries.size());
    std::vector<bool> keyringWritten(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        results.push_back({entries[i].first, nullptr});
        try {
            saveToKeychain(entries[i].second, entries[i].first.uuidString());
            keyringWritten[i] = true;
        } catch (const KeychainError&) {
            // As in save: the file decides whether the entry is stored.
        }
    }

    std::vector<std::exception_ptr> fileErrors;
    try {
        fileErrors = secureStorage_.saveMany(entries);
    } catch (...) {
        fileErrors.assign(entries.size(), std::current_exception());
    }

    // Another entry for the same id may have been stored; its keyring item must stay.
    std::unordered_set<Uuid> stored;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!fileErrors[i]) stored.insert(entries[i].first);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!fileErrors[i]) continue;
        results[i].error = fileErrors[i];
        if (!keyringWritten[i] || stored.count(entries[i].first) > 0) continue;
        try {
            deleteFromKeychain(entries[i].first.uuidString());
        } catch (const KeychainError&) {
            // The entry is reported as failed; a keyring item that stays is never read without a record.
        }
    }
    return results;
}

void KeychainService::removeFromKeyring(const Uuid& id) noexcept {
    try {
        std::lock_guard guard(mutex_);
        deleteFromKeychain(id.uuidString());
    } catch (...) {
        // Called only to undo a save that failed and is being reported; nothing more to say.
    }
}

} // namespace tolvo
