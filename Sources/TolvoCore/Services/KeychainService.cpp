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

void KeychainService::bringKeyringUpTo(const std::string& account, std::string_view value) {
    platform::KeyringLookup found = keyring_.lookup(serviceName, account);
    const bool upToDate = found.status == KeyringStatus::success && found.secret == value;
    platform::wipe(found.secret);
    // Locked, unavailable or failing: nothing can be done about the item from here.
    if (upToDate || (found.status != KeyringStatus::success && found.status != KeyringStatus::itemNotFound)) return;
    try {
        saveToKeychain(value, account);
    } catch (const KeychainError&) {
        // The file answers either way; the next read tries again.
    }
}

// The file is the copy that answers: every program writes it, under its lock, while only some have a
// keyring. So it is written first, and the keyring item only once the file holds the value; a keyring
// failure is silent.
void KeychainService::save(std::string_view value, const Uuid& id) {
    std::lock_guard guard(mutex_);
    secureStorage_.save(value, id);
    try {
        saveToKeychain(value, id.uuidString());
    } catch (const KeychainError&) {
        // The file holds the value; a stale or missing item is brought up to date by the next read.
    }
}

// The file answers first: a program without a keyring may have changed the value since this
// program's keyring item was written, and the item is then made to match. The keyring answers only
// for an id the file does not hold, and that value is copied into the file so that every program
// reads it from now on.
std::string KeychainService::retrieve(const Uuid& id) {
    std::vector<SecretReadResult> read = retrieveMany({id});
    if (!read.front().value) std::rethrow_exception(read.front().error);
    return std::move(*read.front().value);
}

std::vector<SecretReadResult> KeychainService::retrieveMany(const std::vector<Uuid>& ids) {
    std::lock_guard guard(mutex_);
    std::vector<SecretReadResult> results(ids.size());
    std::vector<std::optional<std::string>> held(ids.size());
    std::exception_ptr fileError;
    bool fileReadable = true;
    try {
        held = secureStorage_.retrieveMany(ids);
    } catch (const SecureStorageError& error) {
        fileError = std::current_exception();
        fileReadable = error.errorCase() == SecureStorageError::Case::secretNotFound;
    } catch (...) {
        fileError = std::current_exception();
        fileReadable = false;
    }
    // As retrieve, id by id: the file's value (the keyring brought up to it), else the keyring's,
    // copied into the file (all copies in one write); else the file's error or secretNotFound.
    std::vector<std::pair<Uuid, std::string>> copies;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string account = ids[i].uuidString();
        if (held[i]) {
            bringKeyringUpTo(account, *held[i]);
            results[i].value = std::move(held[i]);
            continue;
        }
        try {
            results[i].value = retrieveFromKeychain(account);
            if (fileReadable) copies.emplace_back(ids[i], *results[i].value);
        } catch (const KeychainError&) {
            results[i].error =
                fileError ? fileError : std::make_exception_ptr(SecureStorageError(SecureStorageError::Case::secretNotFound));
        }
    }
    if (!copies.empty()) {
        try {
            secureStorage_.saveMany(copies);
        } catch (...) {
            // The values are still the keyring's to give; the next read or start tries the copy again.
        }
        for (auto& copy : copies) platform::wipe(copy.second);
    }
    return results;
}

void KeychainService::remove(const Uuid& id) noexcept {
    try {
        std::lock_guard guard(mutex_);
        try {
            deleteFromKeychain(id.uuidString());
        } catch (const KeychainError&) {
            // An item left behind is removed by the application's next start once no variable has the id.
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
        return secureStorage_.exists(id) || existsInKeychain(id.uuidString());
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
        // A keyring value never replaces what the file already holds for the same id; asking the file
        // first spares the keyring a call for every id it holds.
        if (secureStorage_.exists(id)) continue;
        try {
            missing.insert_or_assign(id, retrieveFromKeychain(id.uuidString()));
        } catch (const KeychainError&) {
            continue;
        }
    }
    if (missing.empty()) return;
    secureStorage_.saveAll(missing);
}

void KeychainService::updateKeyring(const std::vector<Uuid>& secretVariableIds) noexcept {
    try {
        std::lock_guard guard(mutex_);
        std::unordered_set<Uuid> live(secretVariableIds.begin(), secretVariableIds.end());
        for (const Uuid& id : live) {
            std::string value;
            try {
                value = secureStorage_.retrieve(id);
            } catch (...) {
                // Not in the file (or the file unreadable): the copy before this step had nothing for it.
                continue;
            }
            bringKeyringUpTo(id.uuidString(), value);
            platform::wipe(value);
        }

        // Listed before the file is read: every item is written after its file entry, so a listed id
        // that neither a secret variable nor the file has now was removed (by a program without a
        // keyring, or by one whose keyring call failed), and a save under way here or in another program
        // keeps its item.
        const platform::KeyringAccounts items = keyring_.accounts(serviceName);
        if (items.status != KeyringStatus::success) return;
        std::vector<Uuid> held;
        try {
            held = secureStorage_.allSecretIds();
        } catch (...) {
            return;
        }
        live.insert(held.begin(), held.end());
        for (const std::string& account : items.accounts) {
            // Only the accounts this service writes; anything else under the service name is not ours to judge.
            const std::optional<Uuid> id = Uuid::parse(account);
            if (!id || id->uuidString() != account || live.count(*id) > 0) continue;
            try {
                deleteFromKeychain(account);
            } catch (const KeychainError&) {
                // Tried again at the next start.
            }
        }
    } catch (...) {
        // Nothing to report: the keyring only ever answers for ids the file lacks.
    }
}

std::vector<SecretSaveResult> KeychainService::saveMany(const std::vector<std::pair<Uuid, std::string>>& entries) {
    std::lock_guard guard(mutex_);
    std::vector<SecretSaveResult> results;
    results.reserve(entries.size());
    for (const auto& entry : entries) results.push_back({entry.first, nullptr});

    std::vector<std::exception_ptr> fileErrors;
    try {
        fileErrors = secureStorage_.saveMany(entries);
    } catch (...) {
        fileErrors.assign(entries.size(), std::current_exception());
    }
    // The file keeps the last stored value of each id; so does the keyring, written in the same order.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (fileErrors[i]) {
            results[i].error = fileErrors[i];
            continue;
        }
        try {
            saveToKeychain(entries[i].second, entries[i].first.uuidString());
        } catch (const KeychainError&) {
            // As in save: the file holds the value.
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
