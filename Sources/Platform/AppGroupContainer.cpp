#include "Platform/AppGroupContainer.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvo::platform {

namespace fs = std::filesystem;

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) return fs::path(pw->pw_dir);
    return fs::path("/");
}

std::optional<fs::path> executableDirectory() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute()) return std::nullopt;
    return executable.parent_path();
}

namespace {

// Creates one folder level if missing; an existing entry of any kind is left for the caller to judge.
bool ensureFolder(const fs::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    return errno == EEXIST;
}

} // namespace

std::optional<fs::path> appGroupContainer(std::string_view groupIdentifier) {
    if (groupIdentifier.empty() || groupIdentifier.find('/') != std::string_view::npos) return std::nullopt;
    const fs::path home = homeDirectory();
    const fs::path share = home / ".local" / "share";
    const fs::path container = share / std::string(groupIdentifier);

    if (!ensureFolder(home / ".local", 0700) || !ensureFolder(share, 0700) || !ensureFolder(container, 0700)) return std::nullopt;

    struct stat st {};
    if (::stat(container.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    // The folder holds the secrets file and its key: nobody else may look inside.
    if ((st.st_mode & 077) != 0 && ::chmod(container.c_str(), 0700) != 0) return std::nullopt;
    return container;
}

} // namespace tolvo::platform
