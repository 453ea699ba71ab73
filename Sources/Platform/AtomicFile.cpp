#include "Platform/AtomicFile.hpp"

#include "Platform/AesGcm.hpp"
#include "Platform/PosixFile.hpp"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tolvo::platform {

namespace fs = std::filesystem;

namespace {

std::mutex injectionMutex;
std::function<bool(AtomicWriteStep)>& injection() {
    static std::function<bool(AtomicWriteStep)> hook;
    return hook;
}
int injectedError = EIO;

void failIfInjected(AtomicWriteStep step) {
    std::lock_guard lock(injectionMutex);
    if (injection() && injection()(step)) throw std::system_error(injectedError, std::generic_category(), "injected failure");
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(8, 'x');
    for (auto& c : s) c = alphabet[rng() % (sizeof(alphabet) - 1)];
    return s;
}

// Temporary files are named after their target, so that the next writer can find what a killed one
// left behind.
std::string temporaryPrefix(const fs::path& path) { return "." + path.filename().string() + ".tmp-"; }

// The name under which createFileExclusively writes a new file before it is linked into place.
std::string exclusiveCreatePrefix(const fs::path& path) { return "." + path.filename().string() + ".new-"; }

std::string backupTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

void syncFolder(const fs::path& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get()); // best effort: some file systems refuse fsync on folders
}

} // namespace

void setAtomicWriteFailureInjection(std::function<bool(AtomicWriteStep)> shouldFail, int error) {
    std::lock_guard lock(injectionMutex);
    injection() = std::move(shouldFail);
    injectedError = error;
}

void writeFileAtomically(const fs::path& path, std::string_view contents, mode_t mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    removeFilesStartingWith(folder, temporaryPrefix(path), fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::path temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 16 && !fd.isOpen(); ++attempt) {
        temporary = folder / (temporaryPrefix(path) + randomSuffix());
        failIfInjected(AtomicWriteStep::create);
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!fd.isOpen() && errno != EEXIST) throwLastError("cannot create", temporary);
    }
    if (!fd.isOpen()) throwError(EEXIST, "cannot create a temporary file in", folder);

    try {
        // The umask may have narrowed (or a hostile one widened) the requested mode.
        if (::fchmod(fd.get(), mode) != 0) throwLastError("cannot set the mode of", temporary);
        failIfInjected(AtomicWriteStep::write);
        writeAll(fd.get(), contents, temporary);
        failIfInjected(AtomicWriteStep::sync);
        if (::fsync(fd.get()) != 0) throwLastError("cannot flush", temporary);
        if (::close(fd.release()) != 0) throwLastError("cannot close", temporary);
        failIfInjected(AtomicWriteStep::rename);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throwLastError("cannot replace", path);
    } catch (...) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

void removeAtomicWriteLeftovers(const fs::path& path) {
    removeFilesStartingWith(path.has_parent_path() ? path.parent_path() : fs::path("."), temporaryPrefix(path));
}

void removeFilesStartingWith(const fs::path& folder, std::string_view prefix, std::optional<fs::file_time_type> olderThan) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // Only our own plain files: a folder or anything else of that name is not ours to remove.
        std::error_code ignored;
        if (entry->symlink_status(ignored).type() != fs::file_type::regular) continue;
        if (olderThan) {
            const auto modified = fs::last_write_time(entry->path(), ignored);
            if (ignored || modified >= *olderThan) continue;
        }
        fs::remove(entry->path(), ignored);
    }
}

bool createFileExclusively(const fs::path& path, std::string_view contents, mode_t mode) {
    const fs::path temporary = path.parent_path() / (exclusiveCreatePrefix(path) + std::to_string(::getpid()) + "-" +
                                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!fd.isOpen()) throwLastError("cannot create", temporary);
        try {
            if (::fchmod(fd.get(), mode) != 0) throwLastError("cannot set the mode of", temporary);
            writeAllAndSync(fd.get(), contents, temporary);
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

void removeExclusiveCreateLeftovers(const fs::path& path) {
    removeFilesStartingWith(path.has_parent_path() ? path.parent_path() : fs::path("."), exclusiveCreatePrefix(path));
}

void keepBackupCopy(const fs::path& path, mode_t mode) {
    std::optional<std::string> contents = readRegularFileIfPresent(path, SymbolicLinks::refuse);
    if (!contents || contents->empty()) return;
    const std::string base = path.filename().string() + ".backup-" + backupTime();
    for (int attempt = 1;; ++attempt) {
        const fs::path copy = path.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        FileDescriptor fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!fd.isOpen()) {
            if (errno == EEXIST && attempt < 1000) continue;
            const int error = errno;
            wipe(*contents);
            throwError(error, "cannot keep a copy of", path);
        }
        try {
            if (::fchmod(fd.get(), mode) != 0) throwLastError("cannot set the mode of", copy);
            writeAllAndSync(fd.get(), *contents, copy);
        } catch (...) {
            ::unlink(copy.c_str());
            wipe(*contents);
            throw;
        }
        wipe(*contents);
        return;
    }
}

std::optional<std::string> readWholeFile(const fs::path& path, std::error_code* error) {
    try {
        auto contents = readRegularFileIfPresent(path, SymbolicLinks::follow);
        if (error) *error = contents ? std::error_code() : std::make_error_code(std::errc::no_such_file_or_directory);
        return contents;
    } catch (const std::system_error& failure) {
        if (error) *error = failure.code();
    } catch (const NotARegularFileError&) {
        if (error) *error = std::make_error_code(std::errc::invalid_argument);
    }
    return std::nullopt;
}

} // namespace tolvo::platform
