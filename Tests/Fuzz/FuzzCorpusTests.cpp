// Replays the fuzzers' seed corpus and every saved finding through the fuzz targets, so that each
// build checks them, whatever its compiler (the fuzzers themselves run from scripts/run-fuzzers.sh).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzTargets.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const std::string& target) {
    std::vector<fs::path> files;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(TOLVO_FUZZ_DIR) / folder / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

class FuzzCorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpusTest, EverySeedAndFindingPasses) {
    const auto target = tolvo::fuzz::targetNamed(GetParam());
    ASSERT_NE(target, nullptr);
    const auto files = inputsOf(GetParam());
    EXPECT_FALSE(files.empty()) << "no seeds for " << GetParam();
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(file.string());
        EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest,
                         ::testing::Values("import_parser", "export_roundtrip", "jsonrpc_line", "line_buffer", "secrets_file"));

} // namespace
