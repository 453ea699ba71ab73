#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <sys/types.h>

namespace tolvo::platform {

// Another program held the lock for longer than the caller was willing to wait.
class LockTimeoutError : public std::runtime_error {
public:
    LockTimeoutError(const std::filesystem::path& lockFile, std::chrono::milliseconds waited);
};

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. It serialises
// writers across processes, and across objects of one process, since each holds its own descriptor.
// The lock file is created with `mode` when missing and is never removed; it must be a regular file
// (a named pipe, a folder or a symbolic link in its place is refused at once with
// NotARegularFileError). The wait for another holder is bounded: LockTimeoutError after `wait`.
// Other failures are std::system_error.
class ExclusiveFileLock {
public:
    ExclusiveFileLock(const std::filesystem::path& lockFile, mode_t mode, std::chrono::milliseconds wait);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace tolvo::platform
