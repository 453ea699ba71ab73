#include "TolvoCore/Services/SecureStorage.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "Platform/AesGcm.hpp"
#include "Platform/AppGroupContainer.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ExclusiveFileLock.hpp"
#include "Platform/PosixFile.hpp"
#include "Platform/SecureWipe.hpp"
#include "Platform/SharedLibrary.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace fs = std::filesystem;
using platform::FileDescriptor;
using platform::SymmetricKey;
using platform::throwLastError;

namespace {

constexpr mode_t fileMode = 0600;

// A test's injected failure; it never quotes the file's content.
constexpr const char* injectedFailure = "injected write failure";

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// What writers killed before their rename left behind: the temporary files of the secrets file and of
// a replaced key, and the unlinked name of a key being created. They may hold secrets (or the raw key)
// that were deleted since, so they must not outlive the write that made them. Called under the
// writers' lock only: every writer of these files holds it, so no live writer owns one.
void removeLeftovers(const fs::path& container) {
    platform::removeAtomicWriteLeftovers(container / SecureStorage::secretsFileName);
    platform::removeAtomicWriteLeftovers(container / SecureStorage::keyFileName);
    platform::removeExclusiveCreateLeftovers(container / SecureStorage::keyFileName);
}

} // namespace

SecureStorageError::SecureStorageError(Case errorCase) : LocalizedError(std::string(description(errorCase))), case_(errorCase) {}

std::string_view SecureStorageError::description(Case errorCase) {
    switch (errorCase) {
    case Case::noAppGroupAccess: return "Cannot access App Group container";
    case Case::keyCreationFailed: return "Failed to create encryption key";
    case Case::encryptionFailed: return "Failed to encrypt secrets";
    case Case::decryptionFailed: return "Failed to decrypt secrets";
    case Case::secretNotFound: return "Secret not found";
    }
    return {};
}

bool SecureStorage::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && nonce == other.nonce;
}

SecureStorage& SecureStorage::shared() {
    static SecureStorage instance(ContainerLocator([] { return platform::appGroupContainer(appGroupIdentifier); }));
    return instance;
}

SecureStorage::SecureStorage(std::optional<fs::path> container)
    : locator_([container = std::move(container)] { return container; }) {}

SecureStorage::SecureStorage(ContainerLocator locator) : locator_(std::move(locator)) {}

SecureStorage::~SecureStorage() { clearCache(); }

std::optional<fs::path> SecureStorage::containerURL() const { return locator_ ? locator_() : std::nullopt; }

SymmetricKey SecureStorage::getOrCreateKey(const fs::path& container, bool holdingLock) {
    const fs::path path = container / keyFileName;
    auto usableKey = [&]() -> std::optional<SymmetricKey> {
        std::optional<std::string> bytes = platform::readRegularFileIfPresent(path, platform::SymbolicLinks::refuse);
        if (!bytes) return std::nullopt;
        std::optional<SymmetricKey> key = SymmetricKey::fromBytes(*bytes);
        platform::wipe(*bytes);
        return key;
    };
    if (auto key = usableKey()) return *key;

    // A missing or damaged key is replaced under the writers' lock, so that two processes starting at
    // once agree on one key instead of each sealing with its own.
    std::optional<platform::ExclusiveFileLock> lock;
    if (!holdingLock) {
        lock.emplace(container / lockFileName, fileMode, lockWait_);
        removeLeftovers(container);
    }
    if (auto key = usableKey()) return *key;

    SymmetricKey fresh = SymmetricKey::random();
    if (!fileExists(path)) {
        if (platform::createFileExclusively(path, fresh.bytes(), fileMode)) return fresh;
        // A program that does not take the lock got there first; its key is as good as ours.
        if (auto key = usableKey()) return *key;
    }
    platform::keepBackupCopy(path, fileMode);
    platform::writeFileAtomically(path, fresh.bytes(), fileMode);
    return fresh;
}

const SecureStorage::SecretMap& SecureStorage::loadAllSecrets(const fs::path& container, bool holdingLock) {
    const fs::path path = container / secretsFileName;
    const FileDescriptor fd = platform::openRegularFile(path, O_RDONLY, platform::SymbolicLinks::refuse);
    if (!fd.isOpen()) {
        dropCache();
        return empty_;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throwLastError("cannot read", path);
    FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}};
    // Every write seals with a fresh random nonce, so the nonce tells two versions apart even when the
    // inode is reused and the size and time happen to match.
    stamp.nonce.resize(platform::aesGcmNonceSize);
    const ssize_t got = ::pread(fd.get(), stamp.nonce.data(), stamp.nonce.size(), 0);
    if (got < 0) throwLastError("cannot read", path);
    stamp.nonce.resize(static_cast<std::size_t>(got));

    if (cachedSecrets_ && cachedContainer_ == container && cachedStamp_ == stamp) return *cachedSecrets_;
    dropCache();

    std::string sealed = platform::readToEnd(fd.get(), path);
    if (sealed.empty()) return empty_;
    const SymmetricKey key = getOrCreateKey(container, holdingLock);
    std::optional<std::string> plaintext = platform::openAesGcm(key, sealed);
    if (!plaintext) throw SecureStorageError(SecureStorageError::Case::decryptionFailed);
    SecretMap secrets;
    try {
        secrets = secretsfile::decode(*plaintext);
    } catch (...) {
        platform::wipe(*plaintext);
        throw;
    }
    platform::wipe(*plaintext);
    cachedSize_ = secretsfile::measure(secrets);
    cachedSecrets_ = std::move(secrets);
    cachedStamp_ = std::move(stamp);
    cachedContainer_ = container;
    return *cachedSecrets_;
}

SecureStorage::FileStamp SecureStorage::saveAllSecrets(const fs::path& container, const SecretMap& secrets) {
    const SymmetricKey key = getOrCreateKey(container, /*holdingLock=*/true);
    std::string plaintext = secretsfile::encode(secrets, cachedSize_);
    std::optional<std::string> sealed = platform::sealAesGcm(key, plaintext);
    platform::wipe(plaintext);
    if (!sealed) throw SecureStorageError(SecureStorageError::Case::encryptionFailed);

    const fs::path path = container / secretsFileName;
    platform::writeFileAtomically(path, *sealed, fileMode);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throwLastError("cannot read", path);
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, sealed->substr(0, platform::aesGcmNonceSize)};
}

void SecureStorage::throwIfWriteFailureInjected() {
    if (injectedWriteFailures_ == 0) return;
    --injectedWriteFailures_;
    throw std::system_error(EIO, std::generic_category(), injectedFailure);
}

// Edits of the cached map made by one write, undone when the write fails. Each edit keeps the value it
// replaced; undoing goes backwards, so a key edited twice ends with its first value.
class SecureStorage::Changes {
public:
    Changes(SecretMap& secrets, secretsfile::EncodedSize& size) : secrets_(secrets), size_(size) {}
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
    ~Changes() { keep(); }

    void set(std::string key, std::string_view value) {
        auto [slot, added] = secrets_.try_emplace(std::move(key));
        if (!added) size_.remove(slot->first, slot->second);
        undo_.push_back({slot->first, added ? std::nullopt : std::optional<std::string>(std::move(slot->second))});
        slot->second.assign(value);
        size_.add(slot->first, slot->second);
    }
    void erase(const std::string& key) {
        const auto found = secrets_.find(key);
        if (found == secrets_.end()) return;
        size_.remove(found->first, found->second);
        undo_.push_back({key, std::move(found->second)});
        secrets_.erase(found);
    }
    // Puts every edited entry back as it was; values put in are wiped.
    void undo() noexcept {
        for (auto edit = undo_.rbegin(); edit != undo_.rend(); ++edit) {
            const auto found = secrets_.find(edit->key);
            if (found != secrets_.end()) {
                size_.remove(found->first, found->second);
                platform::wipeMemory(found->second.data(), found->second.size());
                if (!edit->previous) secrets_.erase(found);
            }
            if (edit->previous) {
                size_.add(edit->key, *edit->previous);
                secrets_.insert_or_assign(edit->key, std::move(*edit->previous));
            }
        }
        keep();
    }
    // The edits stand: the values they replaced are wiped.
    void keep() noexcept {
        for (auto& edit : undo_)
            if (edit.previous) platform::wipeMemory(edit.previous->data(), edit.previous->size());
        undo_.clear();
    }

private:
    struct Edit {
        std::string key;
        std::optional<std::string> previous; // none: the key was not there
    };
    SecretMap& secrets_;
    secretsfile::EncodedSize& size_;
    std::vector<Edit> undo_;
};

SecureStorage::SecretMap& SecureStorage::writableSecrets(const fs::path& container) {
    const SecretMap& current = loadAllSecrets(container, /*holdingLock=*/true);
    if (&current == &empty_) {
        // No file (or an empty one): an empty map that no file stamp matches until the write sets it.
        dropCache();
        cachedSecrets_.emplace();
        cachedSize_ = {};
        cachedStamp_ = FileStamp{};
        cachedContainer_ = container;
    }
    return *cachedSecrets_;
}

void SecureStorage::modify(const std::function<void(Changes&)>& change, WhenUnreadable whenUnreadable) {
    const std::optional<fs::path> container = containerURL();
    if (!container) throw SecureStorageError(SecureStorageError::Case::noAppGroupAccess);
    throwIfWriteFailureInjected();

    platform::ExclusiveFileLock lock(*container / lockFileName, fileMode, lockWait_);
    removeLeftovers(*container);
    bool replacingUnreadable = false;
    SecretMap* secrets = nullptr;
    try {
        // Re-read under the lock: another program may have written since this one last looked. The
        // cached map is then that file's content, changed in place below.
        secrets = &writableSecrets(*container);
    } catch (const platform::SharedLibraryError&) {
        // Without the cipher the file says nothing about itself: it is not replaced, nor backed up.
        throw;
    } catch (...) {
        if (whenUnreadable == WhenUnreadable::fail) throw;
        replacingUnreadable = true;
        dropCache();
        cachedSecrets_.emplace();
        cachedSize_ = {};
        cachedStamp_ = FileStamp{};
        cachedContainer_ = *container;
        secrets = &*cachedSecrets_;
    }
    Changes changes(*secrets, cachedSize_);
    try {
        change(changes);
        if (replacingUnreadable) platform::keepBackupCopy(*container / secretsFileName, fileMode);
        cachedStamp_ = saveAllSecrets(*container, *secrets);
    } catch (...) {
        // The file is as it was, and so is the map again; a replaced unreadable file has no map.
        changes.undo();
        if (replacingUnreadable) dropCache();
        throw;
    }
}

bool SecureStorage::hasEncryptionKey() {
    std::lock_guard guard(mutex_);
    const std::optional<fs::path> container = containerURL();
    return container && fileExists(*container / keyFileName);
}

void SecureStorage::save(std::string_view value, const Uuid& id) {
    std::lock_guard guard(mutex_);
    modify(
        [&](Changes& changes) {
            secretsfile::requireText(value);
            changes.set(id.uuidString(), value);
        },
        WhenUnreadable::fail);
}

std::string SecureStorage::retrieve(const Uuid& id) {
    std::lock_guard guard(mutex_);
    const std::optional<fs::path> container = containerURL();
    if (!container) throw SecureStorageError(SecureStorageError::Case::secretNotFound);
    const SecretMap& secrets = loadAllSecrets(*container, /*holdingLock=*/false);
    const auto it = secrets.find(id.uuidString());
    if (it == secrets.end()) throw SecureStorageError(SecureStorageError::Case::secretNotFound);
    return it->second;
}

std::vector<std::optional<std::string>> SecureStorage::retrieveMany(const std::vector<Uuid>& ids) {
    std::vector<std::optional<std::string>> values(ids.size());
    std::lock_guard guard(mutex_);
    const std::optional<fs::path> container = containerURL();
    if (!container) return values;
    const SecretMap& secrets = loadAllSecrets(*container, /*holdingLock=*/false);
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (const auto it = secrets.find(ids[i].uuidString()); it != secrets.end()) values[i] = it->second;
    return values;
}

void SecureStorage::remove(const Uuid& id) {
    std::lock_guard guard(mutex_);
    modify([&](Changes& changes) { changes.erase(id.uuidString()); }, WhenUnreadable::fail);
}

bool SecureStorage::exists(const Uuid& id) noexcept {
    try {
        std::lock_guard guard(mutex_);
        const std::optional<fs::path> container = containerURL();
        if (!container) return false;
        return loadAllSecrets(*container, /*holdingLock=*/false).count(id.uuidString()) > 0;
    } catch (...) {
        return false;
    }
}

void SecureStorage::saveAll(const std::map<Uuid, std::string>& secrets) {
    std::lock_guard guard(mutex_);
    modify(
        [&](Changes& changes) {
            for (const auto& entry : secrets) secretsfile::requireText(entry.second);
            for (const auto& [id, value] : secrets) changes.set(id.uuidString(), value);
        },
        WhenUnreadable::replace);
}

std::vector<std::exception_ptr> SecureStorage::saveMany(const std::vector<std::pair<Uuid, std::string>>& entries) {
    std::vector<std::exception_ptr> results(entries.size());
    std::vector<std::size_t> storable;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (text::isValidUtf8(entries[i].second))
            storable.push_back(i);
        else
            results[i] = std::make_exception_ptr(
                secretsfile::SecretsFileFormatError(secretsfile::SecretsFileFormatError::Case::valueNotText));
    }
    if (storable.empty()) return results;

    std::lock_guard guard(mutex_);
    modify(
        [&](Changes& changes) {
            for (const std::size_t i : storable) changes.set(entries[i].first.uuidString(), entries[i].second);
        },
        WhenUnreadable::fail);
    return results;
}

void SecureStorage::removeMany(const std::vector<Uuid>& ids) {
    if (ids.empty()) return;
    std::lock_guard guard(mutex_);
    modify(
        [&](Changes& changes) {
            for (const Uuid& id : ids) changes.erase(id.uuidString());
        },
        WhenUnreadable::fail);
}

std::vector<Uuid> SecureStorage::allSecretIds() {
    std::lock_guard guard(mutex_);
    const std::optional<fs::path> container = containerURL();
    if (!container) return {};
    std::vector<Uuid> ids;
    for (const auto& entry : loadAllSecrets(*container, /*holdingLock=*/false)) {
        if (const auto id = Uuid::parse(entry.first)) ids.push_back(*id);
    }
    return ids;
}

void SecureStorage::dropCache() {
    if (cachedSecrets_) secretsfile::wipe(*cachedSecrets_);
    cachedSecrets_.reset();
    cachedSize_ = {};
}

void SecureStorage::clearCache() {
    std::lock_guard guard(mutex_);
    dropCache();
}

void SecureStorage::resetStorage() {
    std::lock_guard guard(mutex_);
    dropCache();
    const std::optional<fs::path> container = containerURL();
    if (!container) return;
    platform::ExclusiveFileLock lock(*container / lockFileName, fileMode, lockWait_);
    removeLeftovers(*container);
    for (const std::string_view name : {secretsFileName, keyFileName}) {
        const fs::path path = *container / name;
        if (!fileExists(path)) continue;
        platform::keepBackupCopy(path, fileMode);
        fs::remove(path);
    }
}

bool SecureStorage::needsReset() {
    std::lock_guard guard(mutex_);
    const std::optional<fs::path> container = containerURL();
    if (!container) return false;
    return fileExists(*container / secretsFileName) && !fileExists(*container / keyFileName);
}

void SecureStorage::setLockWait(std::chrono::milliseconds wait) {
    std::lock_guard guard(mutex_);
    lockWait_ = wait;
}

void SecureStorage::failNextWrites(std::size_t count) {
    std::lock_guard guard(mutex_);
    injectedWriteFailures_ = count;
}

} // namespace tolvo
