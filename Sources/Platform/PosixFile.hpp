#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

// The POSIX file steps every file of ours goes through: one descriptor type, one way to report a
// failed call, reading and writing whole contents, and opening a file that must be a regular file.
namespace tolvo::platform {

// Owns a file descriptor; closes it at destruction.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1);
    int release();

private:
    int fd_;
};

// Throws std::system_error for the call that just failed: "<what> <path>" with errno, which is read
// before anything (such as building the message) can change it.
[[noreturn]] void throwLastError(std::string_view what, const std::filesystem::path& path);
// The same for an error number saved earlier.
[[noreturn]] void throwError(int error, std::string_view what, const std::filesystem::path& path);

// A file of ours that is there but is not a regular file (a directory, a named pipe, a socket, a
// device, or a symbolic link where links are not followed). Its message names the path and what is
// there instead; it never blocks or waits on what it found.
class NotARegularFileError : public std::runtime_error {
public:
    NotARegularFileError(const std::filesystem::path& path, mode_t type);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

enum class SymbolicLinks { follow, refuse };

// Opens `path` with `flags` (O_RDONLY, O_RDWR | O_CREAT, ...; O_CLOEXEC and O_NONBLOCK are added, so a
// named pipe in its place can neither block the open nor a later read) and checks that what was opened
// is a regular file. A missing file gives a closed descriptor when `flags` has no O_CREAT. Throws
// NotARegularFileError for anything else in its place, std::system_error for other failures.
FileDescriptor openRegularFile(const std::filesystem::path& path, int flags, SymbolicLinks links, mode_t mode = 0600);

// Everything from `fd` to its end. The read buffer is wiped afterwards, since files of ours hold secrets.
std::string readToEnd(int fd, const std::filesystem::path& path);

// Writes all of `contents`.
void writeAll(int fd, std::string_view contents, const std::filesystem::path& path);
// Writes all of `contents`, then flushes it to disk.
void writeAllAndSync(int fd, std::string_view contents, const std::filesystem::path& path);

// The whole regular file, or none when it does not exist; other failures are thrown as above.
std::optional<std::string> readRegularFileIfPresent(const std::filesystem::path& path, SymbolicLinks links);

} // namespace tolvo::platform
