#include "MCP/StdioTransport.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>

#include "MCP/LineBuffer.hpp"

namespace tolvo::mcp {

namespace {

// Waits until a descriptor left non-blocking by the parent is ready again.
void waitFor(int fd, short events) {
    pollfd entry{fd, events, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {}
}

// 0, or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(fd, POLLOUT);
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

bool usable(int fd, bool forReading, const char* role, std::ostream& diagnostics) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        diagnostics << "Cannot use " << role << ": " << std::strerror(errno) << std::endl;
        return false;
    }
    const int mode = flags & O_ACCMODE;
    if (mode != O_RDWR && mode != (forReading ? O_RDONLY : O_WRONLY)) {
        diagnostics << "Cannot use " << role << ": it is not open for " << (forReading ? "reading" : "writing") << std::endl;
        return false;
    }
    return true;
}

} // namespace

int serveStdio(Server& server, int input, int output, std::ostream& diagnostics) {
    std::signal(SIGPIPE, SIG_IGN);
    if (!usable(input, true, "standard input", diagnostics) || !usable(output, false, "standard output", diagnostics)) {
        return EXIT_FAILURE;
    }

    LineBuffer lines;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const ssize_t received = ::read(input, chunk.data(), chunk.size());
        if (received == 0) return EXIT_SUCCESS;
        if (received < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitFor(input, POLLIN);
                continue;
            }
            diagnostics << "Cannot read standard input: " << std::strerror(errno) << std::endl;
            return EXIT_FAILURE;
        }
        lines.append(std::string_view(chunk.data(), static_cast<std::size_t>(received)));
        while (auto line = lines.nextLine()) {
            auto answer = server.handleLine(*line);
            if (!answer) continue;
            answer->push_back('\n');
            if (const int error = writeAll(output, *answer)) {
                diagnostics << "Cannot write standard output: " << std::strerror(error) << std::endl;
                return EXIT_FAILURE;
            }
        }
    }
}

} // namespace tolvo::mcp
