#pragma once

#include <filesystem>
#include <sys/types.h>

namespace tolvo::platform {

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. It serialises
// writers across processes, and across objects of one process, since each holds its own descriptor.
// The lock file is created with `mode` when missing and is never removed. Throws std::system_error.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::filesystem::path& lockFile, mode_t mode = 0600);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace tolvo::platform
