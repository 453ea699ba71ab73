#pragma once

#include <string>
#include <vector>

namespace tolvo::server {

// Tool replies are plain lines joined by a single line feed, with none at the end.
inline std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

} // namespace tolvo::server
