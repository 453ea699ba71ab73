#include "TolvoCore/Services/SecureStorage.hpp"

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "Platform/AesGcm.hpp"
#include "Platform/AppGroupContainer.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ExclusiveFileLock.hpp"
#include "Platform/PosixFile.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "TolvoCore/Common/JsonWriter.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace fs = std::filesystem;
using platform::FileDescriptor;
using platform::SymmetricKey;
using platform::throwError;
using platform::throwLastError;

namespace {

constexpr mode_t fileMode = 0600;

// Texts of the failures that are not SecureStorageError cases. They never quote the file's content.
namespace message {
constexpr const char* notAnObjectOfTexts = "The secrets file does not hold a JSON object of texts";
constexpr const char* valueNotText = "A secret value is not valid UTF-8 text and cannot be stored";
constexpr const char* injectedFailure = "injected write failure";
} // namespace message

// The whole file, or none when it does not exist. Only a regular file is read: a named pipe, a folder
// or a symbolic link in its place is refused at once instead of blocking or redirecting the read.
std::optional<std::string> readIfPresent(const fs::path& path) {
    return platform::readRegularFileIfPresent(path, platform::SymbolicLinks::refuse);
}

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string backupTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Keeps a copy of a file that is about to be replaced or removed while it may still hold something
// recoverable. An empty or missing file holds nothing. When no copy can be made the error is thrown, so
// that nothing is destroyed without one.
void keepCopyOf(const fs::path& path) {
    std::optional<std::string> contents = readIfPresent(path);
    if (!contents || contents->empty()) return;
    const std::string base = path.filename().string() + ".backup-" + backupTime();
    for (int attempt = 1;; ++attempt) {
        const fs::path copy = path.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        FileDescriptor fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, fileMode));
        if (!fd.isOpen()) {
            if (errno == EEXIST && attempt < 1000) continue;
            const int error = errno;
            platform::wipe(*contents);
            throwError(error, "cannot keep a copy of", path);
        }
        try {
            if (::fchmod(fd.get(), fileMode) != 0) throwLastError("cannot set the mode of", copy);
            platform::writeAllAndSync(fd.get(), *contents, copy);
        } catch (...) {
            ::unlink(copy.c_str());
            platform::wipe(*contents);
            throw;
        }
        platform::wipe(*contents);
        return;
    }
}

// The name under which a new key file is written before it is linked into place.
std::string newKeyPrefix() { return "." + std::string(SecureStorage::keyFileName) + ".new-"; }

// Creates `path` with the given contents only if nothing is there yet: the complete file is written
// under a temporary name and linked into place, so a second process racing to create it either wins
// whole or sees the first one's file. False when the file already existed.
bool createExclusively(const fs::path& path, std::string_view contents) {
    const fs::path temporary = path.parent_path() / (newKeyPrefix() + std::to_string(::getpid()) + "-" +
                                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, fileMode));
        if (!fd.isOpen()) throwLastError("cannot create", temporary);
        try {
            if (::fchmod(fd.get(), fileMode) != 0) throwLastError("cannot set the mode of", temporary);
            platform::writeAllAndSync(fd.get(), contents, temporary);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    throwError(error, "cannot create", path);
}

// What writers killed before their rename left behind: the temporary files of the secrets file and of
// a replaced key, and the unlinked name of a key being created. They may hold secrets (or the raw key)
// that were deleted since, so they must not outlive the write that made them. Called under the
// writers' lock only: every writer of these files holds it, so no live writer owns one.
void removeLeftovers(const fs::path& container) {
    platform::removeAtomicWriteLeftovers(container / SecureStorage::secretsFileName);
    platform::removeAtomicWriteLeftovers(container / SecureStorage::keyFileName);
    platform::removeFilesStartingWith(container, newKeyPrefix());
}

void wipeValues(nlohmann::json& object) {
    for (auto& element : object) {
        if (element.is_string()) {
            auto& text = element.get_ref<std::string&>();
            OPENSSL_cleanse(text.data(), text.size());
        }
    }
}

// Overwrites the values of a decrypted map that is going away.
void wipeSecrets(SecureStorage::SecretMap& secrets) noexcept {
    for (auto& entry : secrets) OPENSSL_cleanse(entry.second.data(), entry.second.size());
    secrets.clear();
}

// A direct reader for what the file holds, a JSON object of texts, that builds the map in one pass
// with one allocation per text instead of a document first. Anything it does not expect (another
// kind of value, an escape it does not know, text that is not UTF-8) makes it give up, and the
// general parser then reads the text and reports what is wrong with it.
class ObjectOfTextsReader {
public:
    explicit ObjectOfTextsReader(std::string_view text) : text_(text) {}

    bool read(SecureStorage::SecretMap& secrets) {
        if (!text::isValidUtf8(text_)) return false;
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (take('}')) return atEnd();
        // An entry takes about 80-100 bytes (a 36-character identifier and its value): a first guess
        // on the high side spares the rehashing.
        secrets.reserve(text_.size() / 64);
        std::string key, value;
        // A text read only partly when the reading gives up is wiped too.
        struct WipeOnExit {
            std::string& key;
            std::string& value;
            ~WipeOnExit() {
                OPENSSL_cleanse(key.data(), key.size());
                OPENSSL_cleanse(value.data(), value.size());
            }
        } wipeOnExit{key, value};
        for (;;) {
            skipSpace();
            if (!readString(key)) return false;
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            if (!readString(value)) return false;
            auto [slot, added] = secrets.try_emplace(std::move(key));
            if (!added) OPENSSL_cleanse(slot->second.data(), slot->second.size());
            slot->second = std::move(value);
            key.clear();
            value = std::string();
            skipSpace();
            if (take(',')) continue;
            if (take('}')) return atEnd();
            return false;
        }
    }

private:
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) ++at_;
    }
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }
    bool readHex(std::uint32_t& unit) {
        if (at_ + 4 > text_.size()) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool readString(std::string& out) {
        if (!take('"')) return false;
        const std::size_t start = at_;
        // Most texts hold nothing escaped: found whole, copied once.
        while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\' && static_cast<unsigned char>(text_[at_]) >= 0x20)
            ++at_;
        if (at_ < text_.size() && text_[at_] == '"') {
            out.assign(text_.data() + start, at_ - start);
            ++at_;
            return true;
        }
        out.assign(text_.data() + start, at_ - start);
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            switch (text_[at_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!readHex(unit)) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!take('\\') || !take('u') || !readHex(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return false;
                }
                appendUtf8(out, unit);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

SecureStorage::SecretMap decodeSecrets(std::string_view plaintext) {
    {
        SecureStorage::SecretMap secrets;
        ObjectOfTextsReader reader(plaintext);
        if (reader.read(secrets)) return secrets;
        wipeSecrets(secrets);
    }
    nlohmann::json document = nlohmann::json::parse(plaintext, nullptr, /*allow_exceptions=*/false);
    struct Wiper {
        nlohmann::json& document;
        ~Wiper() {
            if (document.is_object()) wipeValues(document);
        }
    } wiper{document};
    if (!document.is_object()) throw std::runtime_error(message::notAnObjectOfTexts);
    SecureStorage::SecretMap secrets;
    secrets.reserve(document.size());
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) {
            wipeSecrets(secrets);
            throw std::runtime_error(message::notAnObjectOfTexts);
        }
        secrets.emplace(key, value.get_ref<const std::string&>());
    }
    return secrets;
}

} // namespace

// What one entry adds to the JSON object: its key and value, the colon and a comma.
void SecureStorage::EncodedSize::add(std::string_view key, std::string_view value) {
    const std::size_t size = jsonStringSize(key, JsonSlashes::asIs) + 1 + jsonStringSize(value, JsonSlashes::asIs) + 1;
    bytes += size;
    if (size != key.size() + value.size() + 6) ++escaped;
}

void SecureStorage::EncodedSize::remove(std::string_view key, std::string_view value) {
    const std::size_t size = jsonStringSize(key, JsonSlashes::asIs) + 1 + jsonStringSize(value, JsonSlashes::asIs) + 1;
    bytes -= size;
    if (size != key.size() + value.size() + 6) --escaped;
}

// The JSON object of the map, written once into a buffer of exactly its size (kept in `encoded`, so
// writing never walks the map twice). While no entry holds anything to escape, the texts are copied
// as they are. Every text in the map is UTF-8: values read from the file were checked by the parser,
// new ones before they went in.
std::string SecureStorage::encode(const SecretMap& secrets, const EncodedSize& encoded) {
    const std::size_t size = secrets.empty() ? 2 : encoded.bytes + 1; // braces, less the last comma
    std::string text;
    text.reserve(size);
    text += '{';
    bool first = true;
    for (const auto& [key, value] : secrets) {
        if (!first) text += ',';
        first = false;
        if (encoded.escaped == 0) {
            text += '"';
            text += key;
            text += "\":\"";
            text += value;
            text += '"';
        } else {
            appendUtf8JsonString(text, key, JsonSlashes::asIs);
            text += ':';
            appendUtf8JsonString(text, value, JsonSlashes::asIs);
        }
    }
    text += '}';
    if (text.size() != size) {
        // The kept size went wrong: the buffer may have grown and left a copy behind. Refuse loudly.
        platform::wipe(text);
        throw std::logic_error("the secrets text does not have the size kept for it");
    }
    return text;
}

namespace {

void requireText(std::string_view value) {
    if (!text::isValidUtf8(value)) throw std::runtime_error(message::valueNotText);
}

} // namespace

// MARK: - Errors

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

// MARK: - Storage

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
        std::optional<std::string> bytes = readIfPresent(path);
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
        if (createExclusively(path, fresh.bytes())) return fresh;
        // A program that does not take the lock got there first; its key is as good as ours.
        if (auto key = usableKey()) return *key;
    }
    keepCopyOf(path);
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
        secrets = decodeSecrets(*plaintext);
    } catch (...) {
        platform::wipe(*plaintext);
        throw;
    }
    platform::wipe(*plaintext);
    EncodedSize encoded;
    for (const auto& [id, value] : secrets) encoded.add(id, value);
    cachedSecrets_ = std::move(secrets);
    cachedSize_ = encoded;
    cachedStamp_ = std::move(stamp);
    cachedContainer_ = container;
    return *cachedSecrets_;
}

SecureStorage::FileStamp SecureStorage::saveAllSecrets(const fs::path& container, const SecretMap& secrets) {
    const SymmetricKey key = getOrCreateKey(container, /*holdingLock=*/true);
    std::string plaintext = encode(secrets, cachedSize_);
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
    throw std::system_error(EIO, std::generic_category(), message::injectedFailure);
}

// Edits of the cached map made by one write, undone when the write fails. Each edit keeps the value it
// replaced; undoing goes backwards, so a key edited twice ends with its first value.
class SecureStorage::Changes {
public:
    Changes(SecretMap& secrets, EncodedSize& size) : secrets_(secrets), size_(size) {}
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
                OPENSSL_cleanse(found->second.data(), found->second.size());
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
            if (edit.previous) OPENSSL_cleanse(edit.previous->data(), edit.previous->size());
        undo_.clear();
    }

private:
    struct Edit {
        std::string key;
        std::optional<std::string> previous; // none: the key was not there
    };
    SecretMap& secrets_;
    EncodedSize& size_;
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
        if (replacingUnreadable) keepCopyOf(*container / secretsFileName);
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
            requireText(value);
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
            for (const auto& entry : secrets) requireText(entry.second);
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
            results[i] = std::make_exception_ptr(std::runtime_error(message::valueNotText));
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
    if (cachedSecrets_) wipeSecrets(*cachedSecrets_);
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
        keepCopyOf(path);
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
