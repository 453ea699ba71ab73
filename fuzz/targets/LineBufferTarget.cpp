#include "FuzzTargets.hpp"

#include <string>
#include <vector>

#include "MCP/LineBuffer.hpp"

namespace tolvo::fuzz {

int lineBuffer(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the rest arrives: chunk sizes from a small generator.
    std::uint32_t state = data[0] * 2654435761u + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    mcp::LineBuffer buffer;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < input.size();) {
        state = state * 1664525u + 1013904223u;
        const std::size_t chunk = 1 + (state >> 24) % (data[0] % 2 ? 7 : 300);
        buffer.append(input.substr(at, chunk));
        at += chunk;
        while (auto line = buffer.nextLine()) lines.push_back(std::move(*line));
    }

    // The same split done the plain way: at every LF, a CR before it dropped.
    std::vector<std::string> expected;
    std::size_t start = 0;
    for (std::size_t lf = input.find('\n'); lf != std::string_view::npos; lf = input.find('\n', start)) {
        std::string_view line = input.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        expected.emplace_back(line);
        start = lf + 1;
    }
    if (lines != expected) fail("the line buffer split the input differently");
    if (buffer.pendingSize() != input.size() - start) fail("the line buffer holds a wrong remainder");
    return 0;
}

} // namespace tolvo::fuzz
