// The store API over a store of 10,000 variables in 20 projects (500 each, all in "development",
// every 10th one secret, every second one shared with "production"), on a store file and a secrets
// file in a temporary folder with an in-memory keyring.
// Targets: getVariable under 0.2 ms; a plain setVariable (update and save) under 2 ms; listVariables
// of a 500-variable environment under 2 ms. The secret set also writes the secrets file (1,000 entries).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Services/DataStore.hpp"

namespace {

using namespace tolvo;

constexpr int kProjects = 20;
constexpr int kVariablesPerProject = 500;

class BenchmarkStore {
public:
    BenchmarkStore() {
        storage_ = std::make_unique<SecureStorage>(folder_.path());
        keychain_ = std::make_unique<KeychainService>(keyring_, *storage_);
        store_ = std::make_unique<DataStore>(ModelConfiguration::file(folder_.path() / "default.store"), *keychain_);

        auto& context = store_->context();
        std::vector<std::pair<Uuid, std::string>> secrets;
        for (int p = 0; p < kProjects; ++p) {
            auto project = store_->createProject(
                "Project " + std::to_string(p), "folder.fill",
                {{"development", "hammer.fill"}, {"preview", "eye.fill"}, {"production", "shippingbox.fill"}});
            const auto development = store_->getEnvironment("development", *project);
            const auto production = store_->getEnvironment("production", *project);
            for (int v = 0; v < kVariablesPerProject; ++v) {
                const bool secret = v % 10 == 0;
                std::set<Uuid> environments{development->id()};
                if (v % 2 == 1) environments.insert(production->id());
                const std::string value = "value-" + std::to_string(v) + "-0123456789abcdef";
                auto variable = Variable::create("KEY_" + std::to_string(v), secret ? "" : value, secret, std::nullopt, v,
                                                 environments, project->id());
                variable->setProject(project);
                if (secret) secrets.emplace_back(variable->id(), value);
            }
        }
        context.save();
        keychain_->saveMany(secrets);
    }
    DataStore& store() { return *store_; }
    std::shared_ptr<Project> project(int index) { return store_->getProject("Project " + std::to_string(index)); }

private:
    // Declared first, so removed last.
    tolvo::testing::TemporaryFolder folder_;
    platform::MemoryKeyring keyring_;
    std::unique_ptr<SecureStorage> storage_;
    std::unique_ptr<KeychainService> keychain_;
    std::unique_ptr<DataStore> store_;
};

BenchmarkStore& fixture() {
    static BenchmarkStore instance;
    return instance;
}

void BM_GetVariable(benchmark::State& state) {
    auto& store = fixture().store();
    auto project = fixture().project(10);
    auto development = store.getEnvironment("development", *project);
    int round = 0;
    for (auto _ : state) {
        // Keys spread over the list, so the walk is half the project on average.
        const std::string key = "KEY_" + std::to_string((round++ * 37) % kVariablesPerProject);
        benchmark::DoNotOptimize(store.getVariable(key, *development, *project));
    }
}
BENCHMARK(BM_GetVariable)->Unit(benchmark::kMicrosecond);

void BM_SetVariablePlain(benchmark::State& state) {
    auto& store = fixture().store();
    auto project = fixture().project(11);
    auto development = store.getEnvironment("development", *project);
    int round = 0;
    for (auto _ : state) {
        const int v = (round * 37) % kVariablesPerProject | 1; // odd: never secret
        store.setVariable("KEY_" + std::to_string(v), "changed-" + std::to_string(round++), false, std::nullopt, {development},
                          *project);
    }
}
BENCHMARK(BM_SetVariablePlain)->Unit(benchmark::kMicrosecond);

void BM_SetVariableSecret(benchmark::State& state) {
    auto& store = fixture().store();
    auto project = fixture().project(12);
    auto development = store.getEnvironment("development", *project);
    int round = 0;
    for (auto _ : state) {
        const int v = (round % (kVariablesPerProject / 10)) * 10; // the secret ones
        store.setVariable("KEY_" + std::to_string(v), "secret-" + std::to_string(round++), true, std::nullopt, {development},
                          *project);
    }
}
BENCHMARK(BM_SetVariableSecret)->Unit(benchmark::kMicrosecond);

void BM_ListVariablesOf500(benchmark::State& state) {
    auto& store = fixture().store();
    auto project = fixture().project(13);
    auto development = store.getEnvironment("development", *project);
    for (auto _ : state) {
        auto variables = store.listVariables(*development, *project);
        if (variables.size() != static_cast<std::size_t>(kVariablesPerProject)) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(variables);
    }
}
BENCHMARK(BM_ListVariablesOf500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
