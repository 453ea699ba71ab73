// Opening the data-health screen and the data inspector over a large store: 50,000 variables in
// 100 projects, some of them with broken links. Target: under 200 ms each.
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Screens/Diagnostics/CloudKitDebugPage.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace {

using namespace tolvo;
using namespace tolvo::app;

constexpr int projectCount = 100;
constexpr int variablesPerProject = 500;

struct LargeStore {
    ModelContainer container{ModelConfiguration::inMemory()};
    ManualBackgroundWork background;
    AlertPresenter alerts;
    CloudKitSyncService sync;

    LargeStore() {
        ModelContext& context = container.mainContext();
        for (int p = 0; p < projectCount; ++p) {
            auto project = Project::create("Project " + std::to_string(p), "#8E8E93", "folder.fill");
            context.insert(project);
            EnvironmentGroup::createDefaults(project, &context);
            const auto groups = project->groups();
            for (int v = 0; v < variablesPerProject; ++v) {
                const auto& group = groups[static_cast<std::size_t>(v % 3)];
                const bool broken = v % 97 == 0;
                auto variable = Variable::create("KEY_" + std::to_string(p) + "_" + std::to_string(v), "value", v % 10 == 0,
                                                 std::nullopt, v, broken ? std::set<Uuid>{} : std::set<Uuid>{group->id()},
                                                 v % 89 == 0 ? std::nullopt : std::optional<Uuid>(project->id()));
                variable->setProject(project);
            }
        }
        context.save();
    }

    AppServices services() {
        AppServices services;
        services.alerts = &alerts;
        services.modelContext = &container.mainContext();
        services.syncService = &sync;
        services.background = &background;
        return services;
    }
};

LargeStore& store() {
    static LargeStore instance;
    return instance;
}

void BM_OpenDiagnosticsScreen(benchmark::State& state) {
    auto& large = store();
    for (auto _ : state) {
        SheetDialog sheet(new CloudKitDebugPage(large.services()), nullptr);
        sheet.present();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sheet.navigationStack()->rootPage());
        sheet.close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_OpenDiagnosticsScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenDataInspector(benchmark::State& state) {
    auto& large = store();
    SheetDialog sheet(new CloudKitDebugPage(large.services()), nullptr);
    sheet.present();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto* inspector = new DataInspectorPage(large.services());
        sheet.navigationStack()->push(inspector);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(inspector);
        state.PauseTiming();
        sheet.navigationStack()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    sheet.close();
}
BENCHMARK(BM_OpenDataInspector)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    store();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
