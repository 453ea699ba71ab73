#pragma once

#include <string>
#include <vector>

namespace tolvo::server {

// Tool replies are plain lines joined by a single line feed, with none at the end.
inline std::string joinLines(const std::vector<std::string>& lines) {
    // A listing can run to many thousand lines: one allocation rather than one per doubling.
    std::size_t size = lines.size();
    for (const std::string& line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

} // namespace tolvo::server
