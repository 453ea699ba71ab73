// What one poll of the start-up wait and one start-up repair cost over a large in-memory store
// (100 projects with their three environments and 100 variables each).
// Target: a poll (three counts) well under 1 ms, so one poll a second leaves the GUI thread free;
// a repair pass that finds nothing to repair under 10 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"

namespace {

using namespace tolvo;

constexpr int kProjects = 100;
constexpr int kVariablesPerProject = 100;

ModelContainer& store() {
    static const auto container = [] {
        auto c = std::make_unique<ModelContainer>(ModelConfiguration::inMemory());
        auto& context = c->mainContext();
        for (int p = 0; p < kProjects; ++p) {
            auto project = Project::create("Project " + std::to_string(p), "#8E8E93", "folder.fill");
            context.insert(project);
            EnvironmentGroup::createDefaults(project, &context);
            const auto groups = project->groups();
            for (int v = 0; v < kVariablesPerProject; ++v) {
                auto variable = Variable::create("KEY_" + std::to_string(v), "value", false, std::nullopt, v,
                                                 {groups[v % 3]->id()}, project->id());
                variable->setProject(project);
            }
        }
        context.save();
        return c;
    }();
    return *container;
}

void BM_TotalItemCount(benchmark::State& state) {
    auto& context = store().mainContext();
    for (auto _ : state) benchmark::DoNotOptimize(app::CloudKitSyncService::totalItemCount(context));
}
BENCHMARK(BM_TotalItemCount)->Unit(benchmark::kMicrosecond);

void BM_RepairProjectIDsNothingToDo(benchmark::State& state) {
    auto& context = store().mainContext();
    for (auto _ : state) benchmark::DoNotOptimize(app::CloudKitSyncService::repairProjectIDs(context));
}
BENCHMARK(BM_RepairProjectIDsNothingToDo)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
