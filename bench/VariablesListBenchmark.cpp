// Opening the variables list of an environment that holds 5,000 variables (in a store of 15,000:
// the project's three environments), and one keystroke in its search field. Offscreen widgets, the
// page on a shown navigation stack, every pending layout and paint done inside the timing.
// Targets: opening under 100 ms; one search keystroke under 16 ms.
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Variables/VariablesListPage.hpp"
#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace {

using namespace tolvo;
using namespace tolvo::app;

// Three environments of 5,000 variables each make the store of 15,000.
constexpr int variablesPerEnvironment = 5000;

// Members are built in declaration order, so the container and the services exist before the
// constructor fills the store.
struct LargeEnvironment {
    ModelContainer container{ModelConfiguration::inMemory()};
    ManualBackgroundWork background;
    AlertPresenter alerts;
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> environment;

    LargeEnvironment() {
        ModelContext& context = container.mainContext();
        project = Project::create("Web", "#8E8E93", "folder.fill");
        context.insert(project);
        EnvironmentGroup::createDefaults(project, &context);
        const auto groups = project->groups();
        // The first group is the environment that both benchmarks list.
        environment = groups.front();
        const std::vector<std::string> prefixes = {"API",    "DATABASE",    "REDIS",  "STRIPE",  "AWS",
                                                   "SENTRY", "NEXT_PUBLIC", "GITHUB", "OPENAI",  "SMTP",
                                                   "JWT",    "oauth",       "S3",     "FEATURE", "_INTERNAL"};
        // The fixed seed gives the same keys on every run, so results can be compared from one run
        // to the next.
        std::mt19937 random(20261214);
        int order = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const auto& group = groups[g];
            // Every tenth variable is shared with another environment, never into the listed one, so
            // it holds exactly 5,000.
            const auto& sharedWith = groups[g == 1 ? 2 : 1];
            for (int i = 0; i < variablesPerEnvironment; ++i) {
                const std::string key = prefixes[random() % prefixes.size()] + "_SERVICE" + std::to_string(random() % 400) +
                                        "_KEY_" + std::to_string(i);
                std::set<Uuid> environments{group->id()};
                // With i % 10 == 0, 500 of each group's 5,000 variables also belong to a second
                // environment.
                if (i % 10 == 0) environments.insert(sharedWith->id());
                // Every fourth variable is created as secret. order keeps counting across all
                // three groups, so each variable gets a distinct position from 0 to 14,999.
                auto variable = Variable::create(key, "value-" + std::to_string(i), i % 4 == 0, std::nullopt, order++,
                                                 environments, project->id());
                variable->setProject(project);
            }
        }
        context.save();
    }

    // The returned services point into this object, so they stay valid for as long as the static
    // instance lives.
    AppServices services() {
        AppServices services;
        services.alerts = &alerts;
        services.modelContext = &container.mainContext();
        services.background = &background;
        return services;
    }
};

LargeEnvironment& store() {
    static LargeEnvironment instance;
    return instance;
}

void BM_OpenVariablesListOfFiveThousand(benchmark::State& state) {
    auto& large = store();
    NavigationStack stack;
    stack.resize(700, 600);
    // The root page is shown and its events are processed before timing starts, so showing the
    // stack is not part of the measurement.
    stack.setRootPage(new Page(large.services()));
    stack.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto* page = new VariablesListPage(large.services(), large.project, large.environment);
        stack.push(page);
        // Processing events inside the timing runs the pending layout and paint of the new page.
        QCoreApplication::processEvents();
        // This check makes sure each measured open really listed 5,000 variables.
        if (page->viewModel().environmentCount() != variablesPerEnvironment) state.SkipWithError("wrong environment size");
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        stack.pop();
        // Posted DeferredDelete events are delivered here with timing paused. Objects scheduled
        // with deleteLater are therefore destroyed now, instead of during the next iteration's
        // timed processEvents.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// A fixed 20 iterations keeps the number of pages pushed and popped bounded.
BENCHMARK(BM_OpenVariablesListOfFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

// One character typed, then taken back, alternately: each iteration is one keystroke's filtering,
// regrouping, model reset, strip update, layout and paint.
void BM_OneSearchKeystrokeOnFiveThousand(benchmark::State& state) {
    auto& large = store();
    NavigationStack stack;
    stack.resize(700, 600);
    stack.setRootPage(new Page(large.services()));
    auto* page = new VariablesListPage(large.services(), large.project, large.environment);
    stack.push(page);
    stack.show();
    QCoreApplication::processEvents();
    auto* search = page->findChild<QLineEdit*>("variableSearchField");
    // Switching between "s" and "se" changes the text on every iteration, so each setText acts as
    // a real keystroke.
    const QString texts[] = {QStringLiteral("s"), QStringLiteral("se")};
    int next = 0;
    for (auto _ : state) {
        search->setText(texts[next]);
        next = 1 - next;
        // Filtering, layout and paint happen while these events are processed, inside the timing.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OneSearchKeystrokeOnFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is chosen only when the caller has not set one. It has to be set
    // before QApplication is created, because QApplication reads it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The 15,000-variable store is built here, before any benchmark runs, so its setup is not
    // timed.
    store();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
