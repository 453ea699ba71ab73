#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::mcp {

// Splits a byte stream into lines at line feeds, with no limit on a line's length. A carriage
// return before the line feed is dropped, so CRLF peers work too. Bytes after the last line feed
// wait for more input.
class LineBuffer {
public:
    void append(std::string_view bytes);

    // The next complete line, without its terminator, or none until more input arrives.
    std::optional<std::string> nextLine();

    // Bytes received after the last complete line.
    std::size_t pendingSize() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;   // first byte not yet returned
    std::size_t scanned_ = 0; // bytes from start_ already known to hold no line feed
};

} // namespace tolvo::mcp
