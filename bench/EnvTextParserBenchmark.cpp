// Parsing speed of import text: a 100,000-line .env file, read the way tolvo-mcp's import_env reads
// it. Run by hand (bench/run-env-parser-bench.sh times npm's dotenv on the same bytes).
// TOLVO_BENCH_ENV_FILE=<path> also writes the generated text there.

#include "TolvoCore/Services/EnvTextParser.hpp"
#include "tolvomcp/MCPEnvParser.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr int sampleLines = 100'000;

// A deterministic mix of what real .env files hold: comments, blank lines, export prefixes, bare,
// single- and double-quoted values, escapes inside double quotes.
std::string sampleDotEnv(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 48);
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        if (i % 20 == 0) {
            text += "# section " + n + "\n";
        } else if (i % 50 == 1) {
            text += "\n";
        } else {
            switch (i % 6) {
            case 0: text += "APP_SETTING_" + n + "=value_" + n + "\n"; break;
            case 1: text += "export SERVICE_URL_" + n + "=https://example.com/api/v1/items?id=" + n + "&page=2\n"; break;
            case 2: text += "DB_PASSWORD_" + n + "=\"p@ss word " + n + " with \\\"quotes\\\"\"\n"; break;
            case 3: text += "GREETING_" + n + "='hello world " + n + "'\n"; break;
            case 4: text += "MULTILINE_HINT_" + n + "=\"line one\\nline two " + n + "\"\n"; break;
            default: text += "FEATURE_FLAG_" + n + "=true\n"; break;
            }
        }
    }
    return text;
}

const std::string& sample() {
    static const std::string text = sampleDotEnv(sampleLines);
    return text;
}

void BM_MCPEnvParser_DotEnv100kLines(benchmark::State& state) {
    const std::string& text = sample();
    std::size_t entries = 0;
    for (auto _ : state) {
        auto parsed = tolvo::server::MCPEnvParser::parse(text);
        entries = parsed.size();
        benchmark::DoNotOptimize(parsed.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * sampleLines);
}
BENCHMARK(BM_MCPEnvParser_DotEnv100kLines)->Unit(benchmark::kMillisecond);

// The engine alone, without format detection or the server's value type.
void BM_EnvTextParser_ParseDotEnv100kLines(benchmark::State& state) {
    const std::string& text = sample();
    const tolvo::EnvTextParser parser(tolvo::EnvTextPolicy::importTool());
    for (auto _ : state) {
        auto parsed = parser.parseDotEnv(text);
        benchmark::DoNotOptimize(parsed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * sampleLines);
}
BENCHMARK(BM_EnvTextParser_ParseDotEnv100kLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("TOLVO_BENCH_ENV_FILE"); path != nullptr && *path != '\0') {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << sample();
        if (!out) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
