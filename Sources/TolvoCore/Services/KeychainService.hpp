#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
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

// The secret service: a secret value lives under its variable's upper-case UUID text in the keyring
// (service "com.mossgatelabs.tolvo.secrets", account = the UUID text) and in the encrypted secrets file.
// Saving writes both, reading prefers the keyring and falls back to the file, deleting clears both.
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

    // Writes the keyring item (a failure there is silent), then the file entry, whose failure is thrown.
    // After a throw the keyring item may already hold the new value.
    void save(std::string_view value, const Uuid& id);
    // The value from the keyring, or else from the file; SecureStorageError::secretNotFound when neither
    // holds it, or the error of reading the file.
    std::string retrieve(const Uuid& id);
    // Removes the keyring item and the file entry; never fails.
    void remove(const Uuid& id) noexcept;
    // remove for every id, with one write of the file for all of them; never fails.
    void removeMany(const std::vector<Uuid>& ids) noexcept;
    // Whether the keyring or the file holds a value for `id`.
    bool exists(const Uuid& id) noexcept;
    // Copies into the file the keyring values of the given ids that the file does not hold yet, in one
    // write (none when nothing is new); the write's error is thrown.
    void migrateToSecureStorage(const std::vector<Uuid>& variableIds);

    // Saves many secrets with one write of the file. Each entry is all-or-nothing: its keyring item is
    // written (silently, as in save), and when its file entry could not be stored the keyring item this
    // call wrote for it is removed again, so a failed entry leaves nothing in the keyring. One result per
    // entry, in order. When the file write itself fails, every entry fails with that error.
    std::vector<SecretSaveResult> saveMany(const std::vector<std::pair<Uuid, std::string>>& entries);

    // Removes only the keyring item of `id` (the file entry stays); never fails. For a caller that must
    // undo a save whose file step failed.
    void removeFromKeyring(const Uuid& id) noexcept;

    // The encrypted file this service writes, for the callers that reset or inspect it.
    SecureStorage& secureStorage() const { return secureStorage_; }

private:
    void saveToKeychain(std::string_view value, const std::string& account);
    std::string retrieveFromKeychain(const std::string& account);
    void deleteFromKeychain(const std::string& account);
    bool existsInKeychain(const std::string& account);

    platform::Keyring& keyring_;
    SecureStorage& secureStorage_;
    std::mutex mutex_;
};

} // namespace tolvo
