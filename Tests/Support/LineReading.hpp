#pragma once

#include <string>

#include <unistd.h>

namespace tolvo::testing {

// The next line a program writes to `fd` (without its newline), keeping what follows it in
// `pending` for the next call; empty once the program's end of the pipe is closed.
inline std::string readLineFrom(int fd, std::string& pending) {
    for (;;) {
        if (const auto newline = pending.find('\n'); newline != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return line;
        }
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace tolvo::testing
