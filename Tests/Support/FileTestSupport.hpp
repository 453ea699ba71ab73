#pragma once

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tolvo::testing {

// The permission bits of a file or folder (symbolic links followed); a failed stat fails the test.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets the process's umask for the object's lifetime.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(previous_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t previous_;
};

} // namespace tolvo::testing
