// "import_env" in process, through TolvoMCPServer::handleToolCall over the process's own store
// (DataStore::shared() in a temporary HOME): 10,000 plain entries, 1,000 secret entries, and 10,000
// plain entries overwriting existing ones. Every iteration imports into a new project.
// Targets: 10,000 plain entries under 1 s; 1,000 secret entries under 2 s.
//
// Without a session bus (the default here) the keyring is unavailable and the encrypted secrets
// file alone holds the secrets. Run under Tests/SecretService/with-secret-service.sh to measure with
// a real Secret Service (gnome-keyring) on a private bus; TOLVO_IMPORT_BENCH_ITERATIONS=1 keeps that short.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "TolvoCore/Services/DataStore.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"
#include "TestIsolation.hpp"

namespace {

using tolvo::DataStore;
using tolvo::server::TolvoMCPServer;
using tolvo::server::ToolArguments;

std::string content(const std::string& keyPrefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += keyPrefix + std::to_string(i) + "=value-" + std::to_string(i) + "-0123456789abcdef\n";
    return text;
}

std::string newProject() {
    static int next = 0;
    const std::string name = "Bench " + std::to_string(next++);
    DataStore::shared().createProject(name, "folder.fill", {{"development", "hammer.fill"}});
    return name;
}

std::string importInto(const std::string& project, const std::string& text, bool overwrite) {
    const nlohmann::json arguments = {
        {"project", project}, {"environment", "development"}, {"content", text}, {"overwrite", overwrite}};
    return TolvoMCPServer::handleToolCall("import_env", ToolArguments(arguments),
                                          [&]() -> DataStore& { return DataStore::shared(); })
        .text;
}

void run(benchmark::State& state, const std::string& keyPrefix, int count, bool overwriteExisting) {
    const std::string text = content(keyPrefix, count);
    const std::string expected = (overwriteExisting ? "  Overwritten: " : "  Imported: ") + std::to_string(count);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string project = newProject();
        if (overwriteExisting) importInto(project, text, false);
        state.ResumeTiming();
        const std::string reply = importInto(project, text, overwriteExisting);
        if (reply.find(expected) == std::string::npos || reply.find("Errors") != std::string::npos) {
            state.SkipWithError(reply.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ImportPlain10000(benchmark::State& state) { run(state, "SETTING_", 10'000, false); }
void BM_ImportSecret1000(benchmark::State& state) { run(state, "API_TOKEN_", 1'000, false); }
void BM_OverwritePlain10000(benchmark::State& state) { run(state, "SETTING_", 10'000, true); }

} // namespace

int main(int argc, char** argv) {
    // Never the user's store, secrets or keyring: HOME and the session as the tests have them (a
    // private Secret Service started by with-secret-service.sh is kept).
    const tolvo::testing::TemporaryHome home;
    tolvo::testing::isolateFromUserSession(home);
    DataStore::shared();

    // A real keyring is slow enough to want fewer rounds: TOLVO_IMPORT_BENCH_ITERATIONS (default 5).
    const char* rounds = std::getenv("TOLVO_IMPORT_BENCH_ITERATIONS");
    const benchmark::IterationCount iterations = rounds ? std::max(1, std::atoi(rounds)) : 5;
    for (auto* benchmark : {benchmark::RegisterBenchmark("BM_ImportPlain10000", BM_ImportPlain10000),
                            benchmark::RegisterBenchmark("BM_ImportSecret1000", BM_ImportSecret1000),
                            benchmark::RegisterBenchmark("BM_OverwritePlain10000", BM_OverwritePlain10000)})
        benchmark->Unit(benchmark::kMillisecond)->Iterations(iterations);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
