#include "Platform/ExclusiveFileLock.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "Platform/PosixFile.hpp"

namespace tolvo::platform {

namespace {

std::string secondsText(std::chrono::milliseconds waited) {
    const auto tenths = (waited.count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

} // namespace

LockTimeoutError::LockTimeoutError(const std::filesystem::path& lockFile, std::chrono::milliseconds waited)
    : std::runtime_error("Another program has held the lock '" + lockFile.string() + "' for more than " + secondsText(waited) +
                         " s; gave up waiting. Try again when it is done.") {}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile, mode_t mode, std::chrono::milliseconds wait) {
    FileDescriptor fd = openRegularFile(lockFile, O_RDWR | O_CREAT, SymbolicLinks::refuse, mode);
    // Polling with a non-blocking attempt keeps the wait bounded (flock itself waits forever); the
    // pause grows so that a long wait costs little while a short one ends soon after the holder lets go.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) throwError(error, "cannot lock", lockFile);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) throw LockTimeoutError(lockFile, wait);
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    fd_ = fd.release();
}

ExclusiveFileLock::~ExclusiveFileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

} // namespace tolvo::platform
