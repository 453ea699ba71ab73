#include "Tolvo/Screens/Export/SecureDelete.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvo::app {

namespace {

// Writes `size` zero bytes from the start of the file; stops quietly at the first failure.
void zeroFill(int fd, off_t size) {
    static constexpr std::array<char, 65536> zeros{};
    off_t written = 0;
    while (written < size) {
        const auto chunk = static_cast<std::size_t>(std::min<off_t>(size - written, static_cast<off_t>(zeros.size())));
        const ssize_t n = ::pwrite(fd, zeros.data(), chunk, written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += n;
    }
    ::fdatasync(fd);
}

} // namespace

void secureDelete(const std::filesystem::path& file) noexcept {
    // O_NOFOLLOW: a link planted in place of the file must not lead the zeros to another file.
    // O_NONBLOCK: a FIFO planted there must not hang the application.
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) zeroFill(fd, status.st_size);
        ::close(fd);
    }
    // unlink() removes a link itself, never its target.
    ::unlink(file.c_str());
}

} // namespace tolvo::app
