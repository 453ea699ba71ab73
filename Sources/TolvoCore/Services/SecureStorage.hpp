#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "TolvoCore/Common/LocalizedError.hpp"
#include "TolvoCore/Common/WaitLimits.hpp"
#include "TolvoCore/Common/Uuid.hpp"
#include "TolvoCore/Services/SecretsFileFormat.hpp"

namespace tolvo::platform {
class SymmetricKey;
}

namespace tolvo {

class SecureStorageError : public LocalizedError {
public:
    enum class Case { noAppGroupAccess, keyCreationFailed, encryptionFailed, decryptionFailed, secretNotFound };

    explicit SecureStorageError(Case errorCase);

    Case errorCase() const { return case_; }
    static std::string_view description(Case errorCase);

    friend bool operator==(const SecureStorageError& a, const SecureStorageError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

// Every secret value of the system, in one AES-256-GCM sealed file that every program of the system
// opens: "secrets.encrypted" (nonce, ciphertext, tag) holds a JSON object from a variable's upper-case
// UUID text to its value, sealed under the 32 raw bytes of "encryption.key" beside it, in the app
// group's container.
//
// Writers in several processes never lose each other's entries: each write takes an exclusive lock on
// "secrets.lock", re-reads the current file, applies its change and replaces the file atomically. The
// decrypted map is cached and served only while the file is the one it came from. Before a key file of
// the wrong length, a reset or the overwrite of an unreadable secrets file destroys anything, a copy is
// kept beside it ("<name>.backup-<time>"). Every file is created mode 0600. The wait for the lock is
// bounded (platform::LockTimeoutError), and a writer first removes the temporary files that a writer
// killed mid-write left behind, so that no deleted secret outlives its deletion in one of them.
//
// Every file is opened without blocking and must be a regular file: a named pipe, a folder or a
// symbolic link in place of one is refused at once (platform::NotARegularFileError). Other failures
// of files come as std::system_error or std::filesystem::filesystem_error, a sealed box that does not
// open as SecureStorageError::decryptionFailed, and a plaintext that is not a JSON object of texts as
// secretsfile::SecretsFileFormatError (the format of the plaintext is in SecretsFileFormat.hpp). All
// operations are safe to call from several threads.
class SecureStorage {
public:
    // Decrypted contents of the secrets file: identifier text to secret value.
    using SecretMap = secretsfile::SecretMap;
    // Where the container is, asked at every operation; none when the program has no access to it.
    using ContainerLocator = std::function<std::optional<std::filesystem::path>()>;

    static constexpr std::string_view secretsFileName = "secrets.encrypted";
    static constexpr std::string_view keyFileName = "encryption.key";
    static constexpr std::string_view lockFileName = "secrets.lock";

    // The process's instance, over the app group's container (created on first use).
    static SecureStorage& shared();

    // Over the given container folder, or over none ("Cannot access App Group container" on writes).
    explicit SecureStorage(std::optional<std::filesystem::path> container);
    explicit SecureStorage(ContainerLocator locator);
    ~SecureStorage();
    SecureStorage(const SecureStorage&) = delete;
    SecureStorage& operator=(const SecureStorage&) = delete;

    // Whether a key file exists, whatever its length; false without a container.
    bool hasEncryptionKey();
    // Sets the value of `id`, replacing an earlier one. Throws noAppGroupAccess without a container and
    // whatever reading the current file or writing the new one throws.
    void save(std::string_view value, const Uuid& id);
    // The value of `id`; secretNotFound when the file has none, or the error of reading the file.
    std::string retrieve(const Uuid& id);
    // The values of every id with one look at the file, in order; none for an id the file does not
    // hold. Throws the error of reading the file (no container: every id is absent).
    std::vector<std::optional<std::string>> retrieveMany(const std::vector<Uuid>& ids);
    // Removes the entry of `id` (the file is written even when there was none).
    void remove(const Uuid& id);
    // Removes the entries of every id in one write (none when `ids` is empty); ids without an entry
    // are left out. Throws what remove throws, and then no entry was removed.
    void removeMany(const std::vector<Uuid>& ids);
    // Whether the file holds an entry for `id`; false when it cannot be read.
    bool exists(const Uuid& id) noexcept;
    // Merges the given pairs into the file in one write. A file that cannot be read is replaced by the
    // given pairs alone (a copy of it is kept first), so the file can be rebuilt from the keyring.
    void saveAll(const std::map<Uuid, std::string>& secrets);
    // The identifiers of the entries; keys that are not identifier texts are left out.
    std::vector<Uuid> allSecretIds();
    // Forgets the decrypted map; the next read decrypts the file again.
    void clearCache();
    // Removes the secrets file, then the key file (each copied aside first). Nothing without a container.
    void resetStorage();
    // True exactly when the secrets file exists and the key file does not.
    bool needsReset();

    // Batch write: sets every given pair (a later pair for the same id wins) in one locked
    // read-modify-write of the file. The result has one slot per entry, in order: empty for an entry that
    // is now in the file, or the error of an entry that could not be stored on its own (a value that is
    // not UTF-8 text). Errors that concern the whole write (no container, a file that cannot be read, a
    // failed write) are thrown, and then no entry was stored. Unlike saveAll, an unreadable file is never
    // replaced here. No write happens when no entry is left to store.
    std::vector<std::exception_ptr> saveMany(const std::vector<std::pair<Uuid, std::string>>& entries);

    // Test seam: the next `count` writes throw std::system_error (EIO) before touching any file.
    void failNextWrites(std::size_t count = 1);
    // How long a write waits for another program holding "secrets.lock" before it fails with
    // platform::LockTimeoutError; the store's wait (writerWaitLimit) unless a test shortens it.
    void setLockWait(std::chrono::milliseconds wait);

private:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        std::string nonce;
        bool operator==(const FileStamp& other) const;
    };
    enum class WhenUnreadable { fail, replace };

    std::optional<std::filesystem::path> containerURL() const;
    platform::SymmetricKey getOrCreateKey(const std::filesystem::path& container, bool holdingLock);
    const SecretMap& loadAllSecrets(const std::filesystem::path& container, bool holdingLock);
    FileStamp saveAllSecrets(const std::filesystem::path& container, const SecretMap& secrets);
    class Changes;
    // The locked read-modify-write of every change: the cached map (re-read first when another
    // program wrote the file) is changed in place and written whole; when the write fails the changed
    // entries are put back.
    void modify(const std::function<void(Changes&)>& change, WhenUnreadable whenUnreadable);
    SecretMap& writableSecrets(const std::filesystem::path& container);
    void throwIfWriteFailureInjected();
    void dropCache();

    ContainerLocator locator_;
    std::mutex mutex_;
    std::optional<SecretMap> cachedSecrets_;
    secretsfile::EncodedSize cachedSize_; // kept with every change, so a write never measures the map
    FileStamp cachedStamp_;
    std::filesystem::path cachedContainer_;
    const SecretMap empty_;
    std::size_t injectedWriteFailures_ = 0;
    std::chrono::milliseconds lockWait_ = writerWaitLimit;
};

} // namespace tolvo
