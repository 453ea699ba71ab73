// Opening the environments list of a large project: 50 environments over 10,000 variables (each in
// one to three environments, every fifth secret), beside 20 other projects with 250 variables each.
// "Open" builds the rows with their counts (the view model), and the whole page with its widgets.
// Target: under 50 ms for the page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/Screens/Environments/EnvironmentsListPage.hpp"
#include "Tolvo/Screens/Environments/EnvironmentsListViewModel.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"

namespace {

using namespace tolvo;

constexpr int kEnvironments = 50;
constexpr int kVariables = 10'000;
constexpr int kOtherProjects = 20;
constexpr int kOtherVariables = 250;

struct Store {
    std::unique_ptr<ModelContainer> container;
    std::shared_ptr<Project> project;
};

std::shared_ptr<Project> addProject(ModelContext& context, const std::string& name, int environments, int variables) {
    auto project = Project::create(name, "#8E8E93", "folder.fill");
    context.insert(project);
    EnvironmentGroup::createDefaults(project, &context);
    for (int e = 3; e < environments; ++e) {
        auto environment = EnvironmentGroup::create("env " + std::to_string(e), "folder.fill", e, false);
        environment->setProject(project);
    }
    const auto groups = project->groups();
    for (int v = 0; v < variables; ++v) {
        std::set<Uuid> applies{groups[static_cast<std::size_t>(v) % groups.size()]->id()};
        if (v % 3 == 0) applies.insert(groups[static_cast<std::size_t>(v * 7 + 1) % groups.size()]->id());
        if (v % 11 == 0) applies.insert(groups[static_cast<std::size_t>(v * 13 + 5) % groups.size()]->id());
        auto variable =
            Variable::create("KEY_" + std::to_string(v), "value", v % 5 == 0, std::nullopt, v, applies, project->id());
        variable->setProject(project);
    }
    return project;
}

Store& store() {
    static Store s = [] {
        Store made;
        made.container = std::make_unique<ModelContainer>(ModelConfiguration::inMemory());
        auto& context = made.container->mainContext();
        for (int p = 0; p < kOtherProjects; ++p) addProject(context, "other " + std::to_string(p), 3, kOtherVariables);
        made.project = addProject(context, "large", kEnvironments, kVariables);
        context.save();
        return made;
    }();
    return s;
}

void BM_OpenEnvironmentsListViewModel(benchmark::State& state) {
    auto& s = store();
    for (auto _ : state) {
        app::EnvironmentsListViewModel model(s.container->mainContext(), nullptr, nullptr, s.project);
        benchmark::DoNotOptimize(model.model()->rows().data());
    }
}
BENCHMARK(BM_OpenEnvironmentsListViewModel)->Unit(benchmark::kMillisecond);

void BM_OpenEnvironmentsListPage(benchmark::State& state) {
    auto& s = store();
    app::AlertPresenter alerts;
    app::AppServices services;
    services.modelContext = &s.container->mainContext();
    services.alerts = &alerts;
    for (auto _ : state) {
        app::EnvironmentsListPage page(services, s.project);
        page.resize(700, 600);
        page.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.viewModel()->visibleRowCount());
    }
}
BENCHMARK(BM_OpenEnvironmentsListPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
