#include "Platform/AtomicFile.hpp"

#include <cerrno>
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

void failIfInjected(AtomicWriteStep step) {
    std::lock_guard lock(injectionMutex);
    if (injection() && injection()(step)) throw std::system_error(EIO, std::generic_category(), "injected failure");
}

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(8, 'x');
    for (auto& c : s) c = alphabet[rng() % (sizeof(alphabet) - 1)];
    return s;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

void syncFolder(const fs::path& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get()); // best effort: some file systems refuse fsync on folders
}

} // namespace

void setAtomicWriteFailureInjection(std::function<bool(AtomicWriteStep)> shouldFail) {
    std::lock_guard lock(injectionMutex);
    injection() = std::move(shouldFail);
}

void writeFileAtomically(const fs::path& path, std::string_view contents, mode_t mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::path temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        failIfInjected(AtomicWriteStep::create);
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd.get() < 0 && errno != EEXIST) throwErrno("cannot create " + temporary.string());
    }
    if (fd.get() < 0) throwErrno("cannot create a temporary file in " + folder.string());

    try {
        // The umask may have narrowed (or a hostile one widened) the requested mode.
        if (::fchmod(fd.get(), mode) != 0) throwErrno("cannot set the mode of " + temporary.string());
        failIfInjected(AtomicWriteStep::write);
        const char* data = contents.data();
        std::size_t left = contents.size();
        while (left > 0) {
            const ssize_t n = ::write(fd.get(), data, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throwErrno("cannot write " + temporary.string());
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        failIfInjected(AtomicWriteStep::sync);
        if (::fsync(fd.get()) != 0) throwErrno("cannot flush " + temporary.string());
        if (::close(fd.release()) != 0) throwErrno("cannot close " + temporary.string());
        failIfInjected(AtomicWriteStep::rename);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throwErrno("cannot replace " + path.string());
    } catch (...) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(folder);
}

std::optional<std::string> readWholeFile(const fs::path& path, std::error_code* error) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (error) *error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    if (error) error->clear();
    return out;
}

} // namespace tolvo::platform
