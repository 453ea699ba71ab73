// Store reload and save over 50,000 variables.
// Targets: opening (loading every record) under 300 ms; one save of 1,000 changed variables under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TemporaryFolder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;

// Fifty projects of 1,000 variables each make the 50,000 records that the reload benchmark counts.
constexpr int kProjects = 50;
constexpr int kVariablesPerProject = 1000;

class BenchmarkStore {
public:
    BenchmarkStore() {
        // This container is local to the constructor, so each benchmark below opens its own
        // container on the file written here. path() already works at this point because folder_
        // is built before the constructor body runs.
        ModelContainer container(ModelConfiguration::file(path()));
        auto& context = container.mainContext();
        for (int p = 0; p < kProjects; ++p) {
            auto project = Project::create("Project " + std::to_string(p), "#8E8E93", "folder.fill");
            context.insert(project);
            // The loop below indexes groups modulo 3, so it relies on the defaults giving each
            // project at least three groups. For example, v = 4 goes into groups 1 and 2, and v =
            // 2 into groups 2 and 0.
            EnvironmentGroup::createDefaults(project, &context);
            const auto groups = project->groups();
            for (int v = 0; v < kVariablesPerProject; ++v) {
                auto variable =
                    Variable::create("KEY_" + std::to_string(v), "value-" + std::to_string(v), v % 10 == 0, std::nullopt, v,
                                     {groups[v % 3]->id(), groups[(v + 1) % 3]->id()}, project->id());
                // Only the project goes through insert. Its variables are linked to it here, and
                // the single save below writes them all at once.
                variable->setProject(project);
            }
        }
        context.save();
    }
    fs::path path() const { return folder_.path() / "default.store"; }

private:
    tolvo::testing::TemporaryFolder folder_;
};

// The store is built on the first call, which happens before any timed loop starts, so filling
// 50,000 variables is never measured.
BenchmarkStore& store() {
    static BenchmarkStore instance;
    return instance;
}

void BM_ReloadStoreOf50000Variables(benchmark::State& state) {
    const auto path = store().path();
    for (auto _ : state) {
        // Each iteration opens a fresh container on the file, so the timing covers opening the
        // store plus counting its variables.
        ModelContainer container(ModelConfiguration::file(path));
        benchmark::DoNotOptimize(container.mainContext().fetchCount<Variable>());
    }
}
BENCHMARK(BM_ReloadStoreOf50000Variables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Save1000ChangedVariables(benchmark::State& state) {
    ModelContainer container(ModelConfiguration::file(store().path()));
    auto& context = container.mainContext();
    auto variables = context.fetch<Variable>();
    std::size_t next = 0;
    int round = 0;
    for (auto _ : state) {
        // The 1,000 setValue calls run with timing paused, so only the save is measured. next
        // wraps around all the variables. Each round writes its own value, such as "changed-3" in
        // round 3, so every save carries real changes. These changes stay in the shared file.
        state.PauseTiming();
        ++round;
        for (int i = 0; i < 1000; ++i) {
            auto& variable = variables[next++ % variables.size()];
            variable->setValue("changed-" + std::to_string(round));
        }
        state.ResumeTiming();
        context.save();
    }
}
BENCHMARK(BM_Save1000ChangedVariables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RefreshAfterAnotherConnectionsSave(benchmark::State& state) {
    ModelContainer reader(ModelConfiguration::file(store().path()));
    // The two containers share one file. The writer changes it, and the reader then has to notice
    // a save it did not make.
    ModelContainer writer(ModelConfiguration::file(store().path()));
    auto project = writer.mainContext().fetch<Project>({.fetchLimit = 1}).front();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round produces a new name, so every save changes the file.
        project->setName("Renamed " + std::to_string(++round));
        writer.mainContext().save();
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.mainContext().refreshIfChangedExternally());
    }
}
BENCHMARK(BM_RefreshAfterAnotherConnectionsSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
