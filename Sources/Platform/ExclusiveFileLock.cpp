#include "Platform/ExclusiveFileLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace tolvo::platform {

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile, mode_t mode) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0) {
        const int error = errno;
        throw std::system_error(error, std::generic_category(), "cannot open " + lockFile.string());
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "cannot lock " + lockFile.string());
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

} // namespace tolvo::platform
