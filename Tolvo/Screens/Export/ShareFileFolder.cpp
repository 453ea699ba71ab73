#include "Tolvo/Screens/Export/ShareFileFolder.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/PosixFile.hpp"
#include "Tolvo/Screens/Export/ExportFileName.hpp"
#include "Tolvo/Screens/Export/SecureDelete.hpp"

namespace tolvo::app {

namespace fs = std::filesystem;

namespace {

// mkdtemp() on "<folder>/<prefix>XXXXXX": a new folder with a random name, mode 0700.
std::optional<fs::path> makePrivateFolder(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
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

constexpr std::string_view folderPrefix = "tolvo-share-";

bool isRealFolderOfUser(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
}

std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") entries.push_back(folder / std::string(name));
    }
    ::closedir(directory);
    return entries;
}

// Wipes what a share folder holds (files, and files one subfolder down), then removes it. Links are
// removed, never followed; only real folders are entered.
void wipeFolder(const fs::path& folder, int depth) {
    for (const fs::path& entry : entriesOf(folder)) {
        if (depth > 0 && isRealFolderOfUser(entry))
            wipeFolder(entry, depth - 1);
        else
            secureDelete(entry);
    }
    ::rmdir(folder.c_str());
}

// The process that made "tolvo-share-<pid>-XXXXXX", when the name says.
std::optional<pid_t> ownerOf(std::string_view name) {
    if (!name.starts_with(folderPrefix)) return std::nullopt;
    name.remove_prefix(folderPrefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-' || pid <= 0)
        return std::nullopt;
    return pid;
}

bool isRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A process that ended without wiping (killed, crashed) leaves its share folder behind; the next
// one takes it away.
void removeLeftovers(const fs::path& parent) {
    for (const fs::path& entry : entriesOf(parent)) {
        const std::optional<pid_t> owner = ownerOf(entry.filename().string());
        if (!owner || *owner == ::getpid() || isRunning(*owner) || !isRealFolderOfUser(entry)) continue;
        wipeFolder(entry, 1);
    }
}

// The share file is only offered when all of it landed; the reason of a failure is not shown.
bool writeContent(int fd, std::string_view content, const fs::path& file) {
    try {
        platform::writeAll(fd, content, file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

fs::path ShareFileFolder::defaultParent() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isPrivateFolderOfUser(runtime)) return fs::path(runtime);
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

ShareFileFolder::ShareFileFolder(fs::path parent, TimerFactory makeTimer)
    : parent_(std::move(parent)), makeTimer_(std::move(makeTimer)) {
    if (!makeTimer_) makeTimer_ = [] { return std::make_unique<QtSingleShotTimer>(); };
    // What a killed or crashed run left behind goes at the next start, not only at its first share.
    removeLeftovers(parent_);
}

ShareFileFolder::~ShareFileFolder() { wipeAll(); }

bool ShareFileFolder::ensureFolder() {
    if (folder_) {
        struct stat status {};
        if (::lstat(folder_->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
        folder_.reset(); // removed behind our back: start a new one
    }
    removeLeftovers(parent_);
    folder_ = makePrivateFolder(parent_, std::string(folderPrefix) + std::to_string(::getpid()) + "-");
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
        written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeContent(fd, content, file);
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

void ShareFileFolder::wipeLater(const fs::path& file, std::chrono::milliseconds delay) {
    std::erase_if(wipeTimers_, [](const auto& timer) { return !timer->isActive(); });
    auto timer = makeTimer_();
    // The path is copied: the wipe needs nothing of whoever asked for it.
    timer->start(delay, [this, file] { wipe(file); });
    wipeTimers_.push_back(std::move(timer));
}

void ShareFileFolder::wipeAll() {
    while (!files_.empty()) wipe(*files_.begin());
    if (folder_) {
        ::rmdir(folder_->c_str());
        folder_.reset();
    }
}

} // namespace tolvo::app
