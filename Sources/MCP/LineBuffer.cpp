#include "MCP/LineBuffer.hpp"

namespace tolvo::mcp {

void LineBuffer::append(std::string_view bytes) {
    // Dropping consumed bytes only once they outweigh the rest keeps both many short lines and one
    // long line arriving in small chunks linear in the input.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> LineBuffer::nextLine() {
    const std::size_t end = buffer_.find('\n', start_ + scanned_);
    if (end == std::string::npos) {
        scanned_ = buffer_.size() - start_;
        return std::nullopt;
    }
    std::size_t lineEnd = end;
    if (lineEnd > start_ && buffer_[lineEnd - 1] == '\r') --lineEnd;
    std::string line = buffer_.substr(start_, lineEnd - start_);
    start_ = end + 1;
    scanned_ = 0;
    return line;
}

} // namespace tolvo::mcp
