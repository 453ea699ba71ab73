// The whole-project export of 10 environments of 1,000 variables each, in each format. Target: under
// 50 ms per format. One variable in ten is secret: withheld, or, when secrets are wanted, read as every
// program reads them, from the encrypted file (held in its cache), with the in-memory keyring compared
// to it (so the figure is the export's own cost, not the Secret Service's). The copy of the records
// taken on the GUI thread is measured apart.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "Tolvo/Screens/Export/ProjectExportGenerator.hpp"

namespace {

using namespace tolvo;
using tolvo::app::ProjectExportInput;

constexpr int kEnvironments = 10;
constexpr int kVariablesPerEnvironment = 1'000;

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
    ModelContainer store{ModelConfiguration::inMemory()};
    std::shared_ptr<Project> project;
    ProjectExportInput input;

    ~Fixture() { std::filesystem::remove_all(container); }

    Fixture() {
        // Where a save leaves a secret: in the file and in the keyring.
        std::map<Uuid, std::string> secrets;
        ModelContext& context = store.mainContext();
        project = Project::create("bench", "#8E8E93", "folder.fill");
        context.insert(project);
        for (int e = 0; e < kEnvironments; ++e) {
            auto group = EnvironmentGroup::create("environment-" + std::to_string(e), "folder.fill", e, false);
            group->setProject(project);
            for (int i = 0; i < kVariablesPerEnvironment; ++i) {
                const std::string n = std::to_string(i);
                std::string value;
                switch (i % 4) {
                case 0: value = "value-" + n; break;
                case 1: value = "https://example.com/api/v1/items?id=" + n; break;
                case 2: value = "two words " + n; break;
                default: value = n; break;
                }
                const bool secret = i % 10 == 0;
                auto variable = Variable::create("KEY_" + n, value, secret, std::nullopt, kVariablesPerEnvironment - i,
                                                 {group->id()}, project->id());
                variable->setProject(project);
                if (secret) {
                    keyring.plant(KeychainService::serviceName, variable->id().uuidString(), "secret-" + n);
                    secrets[variable->id()] = "secret-" + n;
                }
            }
        }
        context.save();
        storage.saveAll(secrets);
        input = ProjectExportInput::snapshot(*project);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ProjectExport10x1000(benchmark::State& state) {
    const auto format = allExportFormats[static_cast<std::size_t>(state.range(0))];
    const bool includeSecrets = state.range(1) != 0;
    Fixture& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = app::generateProjectExport(f.input, format, includeSecrets, f.keychain, "Jan 5, 2025, 3:04 PM");
        bytes = result.text.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(std::string(rawValue(format)) + (includeSecrets ? " with secrets" : "") + ", " + std::to_string(bytes) +
                   " bytes");
}
BENCHMARK(BM_ProjectExport10x1000)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ProjectSnapshot10x1000(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto input = ProjectExportInput::snapshot(*f.project);
        benchmark::DoNotOptimize(input);
    }
}
BENCHMARK(BM_ProjectSnapshot10x1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
