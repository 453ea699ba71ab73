#include "Tolvo/Screens/Export/ShareFileFolder.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Tolvo/Screens/Export/ExportFileName.hpp"
#include "Tolvo/Screens/Export/SecureDelete.hpp"

namespace tolvo::app {

namespace fs = std::filesystem;

namespace {

// mkdtemp() on "<folder>/<prefix>XXXXXX": a new folder with a random name, mode 0700.
std::optional<fs::path> makePrivateFolder(const fs::path& folder, std::string_view prefix) {
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return fs::path(pattern);
}

// The runtime folder is usable when it is an absolute path to a folder of the user's alone.
bool isPrivateFolderOfUser(const char* path) {
    if (path == nullptr || path[0] != '/') return false;
    struct stat status {};
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool writeAll(int fd, std::string_view content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

fs::path ShareFileFolder::defaultParent() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isPrivateFolderOfUser(runtime)) return fs::path(runtime);
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

ShareFileFolder::ShareFileFolder(fs::path parent) : parent_(std::move(parent)) {}

ShareFileFolder::~ShareFileFolder() { wipeAll(); }

bool ShareFileFolder::ensureFolder() {
    if (folder_) {
        struct stat status {};
        if (::lstat(folder_->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
        folder_.reset(); // removed behind our back: start a new one
    }
    folder_ = makePrivateFolder(parent_, "tolvo-share-");
    return folder_.has_value();
}

std::optional<fs::path> ShareFileFolder::write(std::string_view fileName, std::string_view content) {
    if (!ensureFolder()) return std::nullopt;
    const std::optional<fs::path> subfolder = makePrivateFolder(*folder_, "");
    if (!subfolder) return std::nullopt;
    const fs::path file = *subfolder / cleanedFileName(fileName);

    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    bool written = fd >= 0;
    if (written) {
        // The umask may only narrow the mode, but say it outright.
        written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, content);
        written = ::close(fd) == 0 && written;
    }
    if (!written) {
        if (fd >= 0) secureDelete(file);
        ::rmdir(subfolder->c_str());
        return std::nullopt;
    }
    files_.insert(file);
    return file;
}

void ShareFileFolder::wipe(const fs::path& file) {
    const auto found = files_.find(file);
    if (found == files_.end()) return;
    secureDelete(file);
    ::rmdir(file.parent_path().c_str());
    files_.erase(found);
    if (files_.empty() && folder_) {
        ::rmdir(folder_->c_str());
        folder_.reset();
    }
}

void ShareFileFolder::wipeAll() {
    while (!files_.empty()) wipe(*files_.begin());
    if (folder_) {
        ::rmdir(folder_->c_str());
        folder_.reset();
    }
}

} // namespace tolvo::app
