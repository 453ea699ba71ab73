#include "Platform/PosixFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "Platform/SecureWipe.hpp"

namespace tolvo::platform {

namespace fs = std::filesystem;

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void throwLastError(std::string_view what, const fs::path& path) {
    const int error = errno;
    throwError(error, what, path);
}

void throwError(int error, std::string_view what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + path.string());
}

namespace {

std::string_view typeName(mode_t type) {
    switch (type & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    case S_IFLNK: return "a symbolic link";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    default: return "not a regular file";
    }
}

} // namespace

NotARegularFileError::NotARegularFileError(const fs::path& path, mode_t type)
    : std::runtime_error("'" + path.string() + "' is " + std::string(typeName(type)) +
                         ", not a regular file; remove or rename it, then try again"),
      path_(path) {}

FileDescriptor openRegularFile(const fs::path& path, int flags, SymbolicLinks links, mode_t mode) {
    int openFlags = flags | O_CLOEXEC | O_NONBLOCK;
    if (links == SymbolicLinks::refuse) openFlags |= O_NOFOLLOW;
    FileDescriptor fd(::open(path.c_str(), openFlags, mode));
    if (!fd.isOpen()) {
        const int error = errno;
        if (error == ENOENT && (flags & O_CREAT) == 0) return fd;
        // What is there when the open itself was refused: a symbolic link (ELOOP under O_NOFOLLOW) or a
        // folder opened for writing (EISDIR).
        struct stat st {};
        if ((error == ELOOP || error == EISDIR || error == ENXIO) && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw NotARegularFileError(path, st.st_mode);
        throwError(error, "cannot open", path);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throwLastError("cannot examine", path);
    // O_NONBLOCK stays: it changes nothing for a regular file.
    if (!S_ISREG(st.st_mode)) throw NotARegularFileError(path, st.st_mode);
    return fd;
}

std::string readToEnd(int fd, const fs::path& path) {
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            wipeMemory(buffer, sizeof buffer);
            throwError(error, "cannot read", path);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    wipeMemory(buffer, sizeof buffer);
    return out;
}

void writeAll(int fd, std::string_view contents, const fs::path& path) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throwLastError("cannot write", path);
        }
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
}

void writeAllAndSync(int fd, std::string_view contents, const fs::path& path) {
    writeAll(fd, contents, path);
    if (::fsync(fd) != 0) throwLastError("cannot flush", path);
}

std::optional<std::string> readRegularFileIfPresent(const fs::path& path, SymbolicLinks links) {
    const FileDescriptor fd = openRegularFile(path, O_RDONLY, links);
    if (!fd.isOpen()) return std::nullopt;
    return readToEnd(fd.get(), path);
}

} // namespace tolvo::platform
