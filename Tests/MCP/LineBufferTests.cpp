#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MCP/LineBuffer.hpp"

namespace tolvo::mcp {
namespace {

std::vector<std::string> drain(LineBuffer& buffer) {
    std::vector<std::string> lines;
    while (auto line = buffer.nextLine()) lines.push_back(*line);
    return lines;
}

TEST(LineBufferTest, SplitsAtLineFeedsAndDropsCarriageReturns) {
    LineBuffer buffer;
    buffer.append("one\r\ntwo\n\nthree\r\r\nfour");
    EXPECT_EQ(drain(buffer), (std::vector<std::string>{"one", "two", "", "three\r"}));
    EXPECT_EQ(buffer.pendingSize(), 4u);
    buffer.append("\n");
    EXPECT_EQ(drain(buffer), (std::vector<std::string>{"four"}));
    EXPECT_EQ(buffer.pendingSize(), 0u);
}

TEST(LineBufferTest, JoinsLinesSplitAcrossChunksWhereverTheySplit) {
    const std::string input = "{\"a\":1}\r\n{\"b\":\"é\"}\n";
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        LineBuffer buffer;
        buffer.append(input.substr(0, cut));
        auto lines = drain(buffer);
        buffer.append(input.substr(cut));
        for (auto& line : drain(buffer)) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":\"é\"}"})) << "cut at " << cut;
    }
}

TEST(LineBufferTest, HasNoLineLengthLimit) {
    LineBuffer buffer;
    const std::string piece(4096, 'x');
    for (int i = 0; i < 4096; ++i) { // 16 MiB in small chunks
        buffer.append(piece);
        ASSERT_EQ(buffer.nextLine(), std::nullopt);
    }
    buffer.append("\nnext\n");
    const auto lines = drain(buffer);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 4096u * 4096u);
    EXPECT_EQ(lines[1], "next");
}

} // namespace
} // namespace tolvo::mcp
