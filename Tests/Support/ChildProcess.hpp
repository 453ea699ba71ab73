#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tolvo::testing {

// Starts `body` in a forked copy of this test program: a second real process writing the same files.
// The child never returns into the test framework: it ends with _exit and the result of `body`
// (254 when it threw). Returns the child's process id, or -1 when fork failed.
inline pid_t startChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    int code = 255;
    try {
        code = body();
    } catch (...) {
        code = 254;
    }
    ::_exit(code);
}

// The child's result (0..255), or none when it did not end within `limit` (it is then killed) or
// ended by a signal.
inline std::optional<int> waitForChild(pid_t child, std::chrono::milliseconds limit) {
    if (child < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs `body` in a child and waits for it: for a call that must not hang this program when it fails.
inline std::optional<int> runInChild(const std::function<int()>& body, std::chrono::milliseconds limit) {
    return waitForChild(startChild(body), limit);
}

// The user a test running as root becomes to see what an ordinary user sees ("nobody").
inline constexpr uid_t unprivilegedID = 65534;

// Runs `body` in a child as a user whom file modes bind: root writes whatever a mode says, so a test
// running as root first hands `tree` (its temporary HOME) to the unprivileged user and the child
// becomes that user; any other user runs it as is. The child's result as runInChild gives it; 253
// when the child could not give up root.
inline std::optional<int> runWithoutPrivileges(const std::filesystem::path& tree, const std::function<int()>& body,
                                               std::chrono::milliseconds limit) {
    const bool root = ::geteuid() == 0;
    if (root) {
        const auto handOver = [](const std::filesystem::path& path) {
            if (::lchown(path.c_str(), unprivilegedID, unprivilegedID) != 0) std::abort();
        };
        handOver(tree);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) handOver(entry.path());
    }
    return runInChild(
        [&]() -> int {
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedID) != 0 || ::setuid(unprivilegedID) != 0))
                return 253;
            return body();
        },
        limit);
}

} // namespace tolvo::testing
