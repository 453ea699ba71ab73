/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp and removes it,
 * with everything inside, on destruction. TemporaryHome builds on one such folder: it points HOME
 * and the two XDG folders inside it, and when it goes away it puts back the earlier values or
 * unsets them.
 */
#include "TemporaryFolder.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tolvo::testing {

namespace fs = std::filesystem;

namespace {

// Copies the value into a string so it outlives later setenv calls; nullopt means the variable was
// unset.
std::optional<std::string> getEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolvo-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the six X's in place, which is why the pattern is copied into a writable,
    // NUL-terminated buffer.
    if (::mkdtemp(buffer.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = fs::path(buffer.data());
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make everything removable first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // Errors go into ec rather than being thrown, since the destructor must not throw; a failed
    // removal leaves the folder in place.
    fs::remove_all(path_, ec);
}

TemporaryHome::TemporaryHome()
    : previousHome_(getEnv("HOME")), previousConfig_(getEnv("XDG_CONFIG_HOME")), previousData_(getEnv("XDG_DATA_HOME")) {
    ::setenv("HOME", folder_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder_.path() / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder_.path() / ".local" / "share").c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    restoreEnv("HOME", previousHome_);
    restoreEnv("XDG_CONFIG_HOME", previousConfig_);
    restoreEnv("XDG_DATA_HOME", previousData_);
}

} // namespace tolvo::testing
