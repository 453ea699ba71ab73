// Export of one environment of 10,000 variables in each format. Target: under 20 ms per export.
// One variable in ten is secret: redacted, or, when secrets are wanted, read as every program reads
// them, from the encrypted file (held in its cache), with the in-memory keyring compared to it (so the
// figure is the exporter's own cost, not the Secret Service's).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "TolvoCore/Models/Variable.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Services/EnvExporter.hpp"
#include "TolvoCore/Services/KeychainService.hpp"

namespace {

using namespace tolvo;

constexpr int kVariables = 10'000;

std::filesystem::path makeContainer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvo-export-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

struct Fixture {
    std::filesystem::path container = makeContainer();
    platform::MemoryKeyring keyring;
    SecureStorage storage{container};
    KeychainService keychain{keyring, storage};
    EnvExporter::Variables variables;

    ~Fixture() { std::filesystem::remove_all(container); }

    Fixture() {
        // Where a save leaves a secret: in the file and in the keyring.
        std::map<Uuid, std::string> secrets;
        variables.reserve(kVariables);
        for (int i = 0; i < kVariables; ++i) {
            const std::string n = std::to_string(i);
            std::string value;
            // A mix of what needs no treatment and what each format quotes or escapes.
            switch (i % 5) {
            case 0: value = "value-" + n; break;
            case 1: value = "https://example.com/api/v1/items?id=" + n + "&page=2"; break;
            case 2: value = "two words " + n + " with \"quotes\" and $(HOME)"; break;
            case 3: value = "line one\nline two: " + n; break;
            default: value = n; break;
            }
            const bool secret = i % 10 == 0;
            // Given in reverse order, so the sort has work to do.
            auto variable = Variable::create("KEY_" + n, value, secret, std::nullopt, kVariables - i, {}, std::nullopt);
            if (secret) keyring.plant(KeychainService::serviceName, variable->id().uuidString(), "secret-" + n);
            variables.push_back(std::move(variable));
        }
        for (const auto& variable : variables)
            if (variable->isSecret()) secrets[variable->id()] = "secret-" + variable->key().substr(4);
        storage.saveAll(secrets);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_Export10000Variables(benchmark::State& state) {
    const auto format = allExportFormats[static_cast<std::size_t>(state.range(0))];
    const bool includeSecrets = state.range(1) != 0;
    Fixture& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = EnvExporter::exportVariables(f.variables, format, includeSecrets, f.keychain);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetLabel(std::string(rawValue(format)) + (includeSecrets ? " with secrets" : " redacted"));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kVariables);
}
BENCHMARK(BM_Export10000Variables)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"format", "secrets"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
