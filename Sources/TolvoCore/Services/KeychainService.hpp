#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Keyring.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "TolvoCore/Common/LocalizedError.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class KeychainError : public LocalizedError {
public:
    enum class Case { unexpectedStatus, duplicateItem, itemNotFound, invalidData };

    static KeychainError unexpectedStatus(std::int32_t status) { return KeychainError(Case::unexpectedStatus, status); }
    static KeychainError duplicateItem() { return KeychainError(Case::duplicateItem, 0); }
    static KeychainError itemNotFound() { return KeychainError(Case::itemNotFound, 0); }
    static KeychainError invalidData() { return KeychainError(Case::invalidData, 0); }

    Case errorCase() const { return case_; }
    // The keyring's status, for unexpectedStatus.
    std::int32_t status() const { return status_; }
    static std::string description(Case errorCase, std::int32_t status = 0);

private:
    KeychainError(Case errorCase, std::int32_t status);
    Case case_;
    std::int32_t status_;
};

// One entry's outcome in KeychainService::saveMany: `error` is empty when the value is stored.
struct SecretSaveResult {
    Uuid id;
    std::exception_ptr error;
    bool succeeded() const { return !error; }
};

// One id's outcome in KeychainService::retrieveMany: the value, or the error retrieve would throw.
struct SecretReadResult {
    std::optional<std::string> value;
    std::exception_ptr error;
};

// The secret service: a secret value lives under its variable's upper-case UUID text in the encrypted
// secrets file and in the keyring (service "com.mossgatelabs.tolvo.secrets", account = the UUID text).
//
// The programs do not all have a keyring (an assistant starts tolvo-mcp without a session bus, so it
// has none), but every program writes the file, under the file's lock. So the file answers reads
// first; the keyring answers only for an id the file does not hold (a value kept from before the file,
// or a file that was reset), and such a value is then copied into the file. A program with a keyring
// brings the items it finds stale up to date: on every read, and at the application's start
// (updateKeyring), which also removes the items whose variable no longer exists. A keyring item is
// only ever written after the file holds its value.
//
// Keyring failures are swallowed (the file serves); file failures reach the caller where noted.
// Every operation is a synchronous call, serialised per instance; call it off the GUI thread.
class KeychainService {
public:
    static constexpr std::string_view serviceName = "com.mossgatelabs.tolvo.secrets";

    // The process's instance over the Secret Service and SecureStorage::shared() (created on first use).
    static KeychainService& shared();

    // Over the given keyring and file storage, which must outlive the service.
    KeychainService(platform::Keyring& keyring, SecureStorage& secureStorage);
    KeychainService(const KeychainService&) = delete;
    KeychainService& operator=(const KeychainService&) = delete;

    // Writes the file entry, whose failure is thrown, and then the keyring item (a failure there is
    // silent). After a throw the keyring has not been touched.
    void save(std::string_view value, const Uuid& id);
    // The file's value, which the keyring item is brought up to when it holds another or none. For an
    // id the file does not hold, the keyring's value, which is then copied into the file (a failed copy
    // is dropped); SecureStorageError::secretNotFound when the keyring has none either. When the file
    // cannot be read, the keyring's value (not copied), or else the error of reading the file.
    std::string retrieve(const Uuid& id);
    // retrieve for every id, in order, with one look at the file for all of them (an export, or any
    // caller reading many ids, pays one read of the file, not one per id) and one write for the
    // keyring's values it copies into the file. One result per id.
    std::vector<SecretReadResult> retrieveMany(const std::vector<Uuid>& ids);
    // Removes the keyring item and the file entry; never fails.
    void remove(const Uuid& id) noexcept;
    // remove for every id, with one write of the file for all of them; never fails.
    void removeMany(const std::vector<Uuid>& ids) noexcept;
    // Whether the file or the keyring holds a value for `id`.
    bool exists(const Uuid& id) noexcept;
    // Copies into the file the keyring values of the given ids that the file does not hold yet, in one
    // write (none when nothing is new); the write's error is thrown. A keyring value never replaces an
    // entry of the file.
    void migrateToSecureStorage(const std::vector<Uuid>& variableIds);
    // The keyring's part of the application's start, after migrateToSecureStorage with the same ids (those
    // of every secret variable): the item of every given id the file holds takes the file's value when
    // it holds another or none, and every item of this service whose account is the UUID text of an id
    // that is neither given nor held by the file is removed. What the file holds is read after the
    // items are listed, so an item written since the ids were gathered (its file entry comes first) is
    // kept. Nothing is removed when the items cannot be listed or the file cannot be read; keyring
    // failures are dropped. Never fails.
    void updateKeyring(const std::vector<Uuid>& secretVariableIds) noexcept;

    // Saves many secrets with one write of the file, then writes the keyring item of every entry that
    // the file now holds (silently, as in save); a failed entry leaves the keyring untouched. One
    // result per entry, in order. When the file write itself fails, every entry fails with that error.
    std::vector<SecretSaveResult> saveMany(const std::vector<std::pair<Uuid, std::string>>& entries);

    // Removes only the keyring item of `id` (the file entry stays, and answers reads); never fails.
    void removeFromKeyring(const Uuid& id) noexcept;

    // The encrypted file this service writes, for the callers that reset or inspect it.
    SecureStorage& secureStorage() const { return secureStorage_; }

private:
    void saveToKeychain(std::string_view value, const std::string& account);
    std::string retrieveFromKeychain(const std::string& account);
    void deleteFromKeychain(const std::string& account);
    bool existsInKeychain(const std::string& account);
    // Writes `value` to the keyring item of `account` unless it already holds exactly that; silent.
    void bringKeyringUpTo(const std::string& account, std::string_view value);

    platform::Keyring& keyring_;
    SecureStorage& secureStorage_;
    std::mutex mutex_;
};

} // namespace tolvo
