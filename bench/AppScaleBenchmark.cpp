// The application at scale, offscreen: what another program's write costs the window, measured on
// the GUI thread, each figure also as a ratio to its limit.
//
// App/outsideWrite/<N>/<case>: the application (TolvoApplication, as main() builds it, over a store
// file in a private HOME) with a store of N variables in the project "Big" (environment
// "development") beside "Small" (500 variables), the window shown, and the user gone from the project
// list to Big's environments and on to its "development" list. Another program (a DataStore on the
// same file, as tolvo-mcp) writes once; then one tick of the store watcher and every event it leads
// to (the lists' updates, layout, paint) are timed: `guiMs` is the GUI thread's CPU time
// (CLOCK_THREAD_CPUTIME_ID), `wallMs` the wall time of that processing, `xLimit` = guiMs / limit.
//  - elsewhere: a plain set of one of Small's variables (nothing any open screen shows): limit 1 ms;
//  - shownRow: a plain set of one variable of the shown list (one row changes): limit 16 ms;
//  - newShownRow: a new variable in the shown list (one row inserted in order): limit 16 ms;
//  - projectListShown: the project list alone on screen, a new variable in Small (its count
//    changes): limit 16 ms.
//  - overflowShown: 2,100 new variables in the shown list in one save, more than the context's journal
//    always keeps, so the list files them on a worker (sorted, and merged into its sorted rows): limit
//    16 ms of GUI-thread time. The worker's part is run by hand between the tick and the result's
//    arrival and not counted (`workerMs`); `guiMs` is the tick and every event it leads to
//    (`tickMs`: the merge of the other program's rows, every open screen's update) plus the merged
//    list taken in (`applyMs`: the list's rows, layout, paint), each a turn of its own.
// The store is written before the application opens it; the writes are the only change while timing.
//
// App/openList/<N>: the same application with Big's environments on screen; the push of its
// "development" list and every event it leads to, on the GUI thread (`guiMs`, `xLimit` against 100 ms;
// `pushMs` the push alone, before a long list's sorted rows arrive; `workerMs` the sort on the worker,
// not counted).
// App/searchKeystroke/<N>: that list open, one character typed in its search field or taken back,
// alternately, with the filtering, regrouping, model change, layout and paint (`xLimit` against 16 ms).
//
// App/start/<N>: the application started as a process of its own (AppStartProbe, beside this
// program, offscreen, private HOME and runtime folder, no session bus) over the same store layout:
// `firstPaintMs` from the start of the process to its window's first paint (`firstPaintCpuMs` the CPU
// time the process spent until then, steadier on a busy machine), `xBareWindow` / `xBareWindowCpu`
// against a Qt window of 10 rows started the same way (BareWindowProbe, run alternately with the
// application; the ratios are the medians of each application run against the bare run beside it), and
// `rssMB` its resident size once the start-up steps ran (1.5 s after the first paint), `xStore1k`
// against the same at 1,000 variables. Targets: first paint within 2x the bare window at 100k;
// memory within 1.5x the 1k store's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Lock/Authenticator.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Screens/Variables/VariablesListPage.hpp"
#include "Tolvo/Services/Preferences.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "TolvoCore/Services/DataStore.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;
using namespace tolvo::app;

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wallMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The lock never asks in these runs.
class NoAuthenticator final : public Authenticator {
public:
    bool canEvaluate(Policy) const override { return false; }
    Biometry biometry() const override { return Biometry::none; }
    void evaluate(Policy, const QString&, Reply reply) override { reply(Outcome::notAvailable); }
};

// `variables` plain variables of one project in "development" (keys KEY_0, ...), written in one save.
void fill(DataStore& store, const std::string& name, int variables) {
    auto project = store.createProject(name, "folder.fill", {{"development", "hammer.fill"}, {"production", "shippingbox.fill"}});
    auto environment = store.getEnvironment("development", *project);
    for (int v = 0; v < variables; ++v) {
        auto variable = Variable::create("KEY_" + std::to_string(v), "value-" + std::to_string(v) + "-0123456789abcdef", false,
                                         std::nullopt, v, {environment->id()}, project->id());
        variable->setProject(project);
    }
    store.context().save();
}

fs::path privateFolder(const fs::path& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

struct Scene {
    explicit Scene(int variables)
        : storage(privateFolder(home.path() / "container")), keychain(keyring, storage),
          writer(ModelConfiguration::file(storePath()), keychain) {
        fill(writer, "Big", variables);
        fill(writer, "Small", 500);
        TolvoApplication::Configuration configuration;
        configuration.preferences = PreferencesLocation::file(QString::fromStdString((home.path() / "Tolvo.conf").string()));
        configuration.storeCandidates = {{StoreLocation::sharedFile, ModelConfiguration::file(storePath())}};
        configuration.authenticator = std::make_shared<NoAuthenticator>();
        configuration.keychain = &keychain;
        watchTimer = new QTimer;
        watchTimer->setInterval(std::chrono::hours(24)); // ticked by hand
        configuration.storeWatchTimer = watchTimer;
        configuration.background = &background;
        configuration.configureAssistant = [] {};
        app = std::make_unique<TolvoApplication>(std::move(configuration));
        watchTimer->setParent(app.get());
        app->window().resize(900, 700);
        app->window().show();
        // The start-up steps wait for the window's first paint, which the offscreen platform
        // delivers on a timer of its own: wait for it, so the writes meet the app as a user's do.
        QEventLoop painted;
        QObject::connect(&app->window(), &RootWindow::firstPainted, &painted, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::seconds(5), &painted, &QEventLoop::quit);
        painted.exec();
        settle();
        background.runAll(); // the start-up's secret steps
        settle();
    }
    ~Scene() { app.reset(); }

    fs::path storePath() const { return home.path() / "store" / "default.store"; }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    void openList(const std::string& projectName) {
        auto& context = *app->services().modelContext;
        std::shared_ptr<Project> project;
        for (const auto& candidate : context.fetchWhereText<Project>(Project::Key::name, projectName)) project = candidate;
        std::shared_ptr<EnvironmentGroup> environment;
        for (const auto& group : project->groups())
            if (group->name() == "development") environment = group;
        NavigationStack* stack = app->window().navigationStack();
        stack->pushRoute(ProjectRoute::environmentsList(project));
        settle();
        stack->pushRoute(EnvironmentRoute::variablesList(project, environment));
        settle();
        background.runAll(); // a long list's first sort
        settle();
        finishBatchedLayout();
    }

    // The variables list lays its rows out in batches, one per turn of the event loop, after it
    // fills: the writes are timed once that is done, as they meet a list the user has been looking at.
    static void finishBatchedLayout() {
        int quietTurns = 0;
        const double start = wallMs();
        while (quietTurns < 20 && wallMs() - start < 30'000) {
            const double turn = wallMs();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            quietTurns = wallMs() - turn < 0.1 ? quietTurns + 1 : 0;
        }
    }

    // Runs what waits for a worker (not counted, `workMs` gets its thread CPU time) and then its
    // continuations on the GUI thread, until nothing waits; adds their GUI thread CPU and wall time.
    void finishBackground(double& guiMs, double& wallMsTotal, double& workMs) {
        while (background.pending() > 0) {
            const int ready = background.pending();
            const double work0 = threadCpuMs();
            for (int job = 0; job < ready; ++job) background.runWorkOf(job);
            workMs += threadCpuMs() - work0;
            const double cpu0 = threadCpuMs(), wall0 = wallMs();
            for (int job = 0; job < ready; ++job) background.runNext();
            settle();
            guiMs += threadCpuMs() - cpu0;
            wallMsTotal += wallMs() - wall0;
        }
    }

    tolvo::testing::TemporaryHome home;
    platform::MemoryKeyring keyring;
    SecureStorage storage;
    KeychainService keychain;
    DataStore writer;
    ManualBackgroundWork background;
    QTimer* watchTimer = nullptr;
    std::unique_ptr<TolvoApplication> app;
};

struct Timing {
    std::vector<double> gui, wall;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void outsideWriteCase(benchmark::State& state, const std::string& where) {
    const int variables = static_cast<int>(state.range(0));
    Scene scene(variables);
    if (where != "projectListShown") scene.openList("Big");
    const std::string project = where == "elsewhere" || where == "projectListShown" ? "Small" : "Big";
    auto writerProject = scene.writer.getProject(project);
    auto writerEnvironment = scene.writer.getEnvironment("development", *writerProject);
    const int size = project == "Small" ? 500 : variables;
    Timing timing;
    int round = 0;
    for (auto _ : state) {
        const int i = round++;
        const bool insert = where == "newShownRow" || where == "projectListShown";
        const std::string key = insert ? "NEW_" + std::to_string(i) : "KEY_" + std::to_string((i * 7919) % size);
        scene.writer.setVariable(key, "other-" + std::to_string(i), false, std::nullopt, {writerEnvironment}, *writerProject);
        const double cpu0 = threadCpuMs(), wall0 = wallMs();
        scene.app->storeWatcher().poll();
        Scene::settle();
        const double gui = threadCpuMs() - cpu0, wall = wallMs() - wall0;
        state.SetIterationTime(wall / 1000);
        timing.gui.push_back(gui);
        timing.wall.push_back(wall);
    }
    const double limit = where == "elsewhere" ? 1.0 : 16.0;
    state.counters["guiMs"] = median(timing.gui);
    state.counters["wallMs"] = median(timing.wall);
    state.counters["limitMs"] = limit;
    state.counters["xLimit"] = median(timing.gui) / limit;
}

// Another program adds `count` variables to the project's "development" list in one save.
void addMany(DataStore& writer, const std::string& projectName, int count, int round) {
    auto project = writer.getProject(projectName);
    auto environment = writer.getEnvironment("development", *project);
    for (int v = 0; v < count; ++v) {
        auto variable = Variable::create("BULK_" + std::to_string(round) + "_" + std::to_string(v), "bulk-value", false,
                                         std::nullopt, v, {environment->id()}, project->id());
        variable->setProject(project);
    }
    writer.context().save();
}

void overflowCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    Scene scene(variables);
    scene.openList("Big");
    const int written = static_cast<int>(ModelContext::touchedReach) + 52;
    Timing timing;
    std::vector<double> worker, tick, apply;
    int round = 0;
    for (auto _ : state) {
        addMany(scene.writer, "Big", written, round++);
        const double cpu0 = threadCpuMs(), wall0 = wallMs();
        scene.app->storeWatcher().poll();
        Scene::settle();
        double gui = threadCpuMs() - cpu0, wall = wallMs() - wall0;
        tick.push_back(gui);
        // What a worker of the pool would do meanwhile (the sort, and freeing the list it replaced) is
        // not counted; the continuations on the GUI thread are.
        double work = 0;
        scene.finishBackground(gui, wall, work);
        worker.push_back(work);
        apply.push_back(gui - tick.back());
        state.SetIterationTime(wall / 1000);
        timing.gui.push_back(gui);
        timing.wall.push_back(wall);
    }
    state.counters["guiMs"] = median(timing.gui);
    state.counters["tickMs"] = median(tick);
    state.counters["applyMs"] = median(apply);
    state.counters["workerMs"] = median(worker);
    state.counters["wallMs"] = median(timing.wall);
    state.counters["limitMs"] = 16.0;
    state.counters["xLimit"] = median(timing.gui) / 16.0;
}

void openListCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    Scene scene(variables);
    scene.openList("Big");
    NavigationStack* stack = scene.app->window().navigationStack();
    const QVariant route = stack->topPage()->route();
    Timing timing;
    std::vector<double> pushed, worker;
    for (auto _ : state) {
        stack->pop();
        Scene::settle();
        const double cpu0 = threadCpuMs(), wall0 = wallMs();
        stack->pushRoute(route);
        Scene::settle();
        double gui = threadCpuMs() - cpu0, wall = wallMs() - wall0;
        pushed.push_back(gui);
        double work = 0;
        scene.finishBackground(gui, wall, work);
        worker.push_back(work);
        state.SetIterationTime(wall / 1000);
        timing.gui.push_back(gui);
        timing.wall.push_back(wall);
    }
    state.counters["pushMs"] = median(pushed);
    state.counters["workerMs"] = median(worker);
    state.counters["guiMs"] = median(timing.gui);
    state.counters["wallMs"] = median(timing.wall);
    state.counters["limitMs"] = 100.0;
    state.counters["xLimit"] = median(timing.gui) / 100.0;
}

void searchCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    Scene scene(variables);
    scene.openList("Big");
    auto* search = scene.app->window().navigationStack()->topPage()->findChild<QLineEdit*>("variableSearchField");
    if (search == nullptr) {
        state.SkipWithError("no search field");
        return;
    }
    const QString texts[] = {QStringLiteral("KEY_1"), QStringLiteral("KEY_12")};
    Timing timing;
    int next = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuMs(), wall0 = wallMs();
        search->setText(texts[next]);
        next = 1 - next;
        Scene::settle();
        const double gui = threadCpuMs() - cpu0, wall = wallMs() - wall0;
        state.SetIterationTime(wall / 1000);
        timing.gui.push_back(gui);
        timing.wall.push_back(wall);
    }
    state.counters["guiMs"] = median(timing.gui);
    state.counters["wallMs"] = median(timing.wall);
    state.counters["limitMs"] = 16.0;
    state.counters["xLimit"] = median(timing.gui) / 16.0;
}

// The probes: processes that paint a window once and report (see FirstPaintProbe.hpp).
fs::path probeBinary(const std::string& name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

struct ProbeRun {
    double firstPaintMs = 0;
    double firstPaintCpuMs = 0;
    double rssMB = 0;
};

ProbeRun runProbe(const std::string& mode, const fs::path& home) {
    int fromChild[2];
    if (::pipe(fromChild) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string binary = probeBinary(mode == "bare" ? "BareWindowProbe" : "AppStartProbe").string();
    std::vector<std::string> environment{"HOME=" + home.string(),
                                         "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                         "XDG_DATA_HOME=" + (home / ".local" / "share").string(),
                                         "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                         "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                         "QT_QPA_PLATFORM=offscreen"};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    const double start = wallMs();
    pid_t pid = -1;
    if (::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(fromChild[1]);
    ProbeRun run;
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (line.rfind("painted ", 0) == 0) {
                run.firstPaintMs = wallMs() - start;
                run.firstPaintCpuMs = std::stod(line.substr(8));
            }
            if (line.rfind("rss ", 0) == 0) run.rssMB = std::stod(line.substr(4)) / 1024.0;
        }
    }
    ::close(fromChild[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A probe that failed would count as a start of no time at all.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.firstPaintMs <= 0 || run.rssMB <= 0) {
        std::fprintf(stderr, "%s did not paint and report its size (status %d)\n", binary.c_str(), status);
        std::abort();
    }
    return run;
}

// A private HOME holding the shared store with "Big" (`variables`) and "Small" (500).
struct StartHome {
    explicit StartHome(int variables) {
        const fs::path container = privateFolder(home.path() / ".local" / "share" / "group.com.mossgatelabs.tolvo");
        privateFolder(container / "Library" / "Application Support");
        privateFolder(home.path() / "runtime");
        if (variables == 0) return;
        platform::MemoryKeyring keyring;
        SecureStorage storage(container);
        KeychainService keychain(keyring, storage);
        DataStore writer(ModelConfiguration::file(container / "Library" / "Application Support" / "default.store"), keychain);
        fill(writer, "Big", variables);
        fill(writer, "Small", 500);
    }
    tolvo::testing::TemporaryFolder home;
};

constexpr int startRuns = 9;

struct StartRuns {
    double paintMs = 0, cpuMs = 0, rssMB = 0;
    double bareMs = 0, bareCpuMs = 0, bareRssMB = 0;
    // Each run of the application against the bare window run next to it, so that a machine busier
    // for a while weighs on both sides of a ratio alike.
    double xBare = 0, xBareCpu = 0;
};

StartRuns pairedRuns(int variables) {
    static std::map<int, StartRuns> measured;
    if (const auto found = measured.find(variables); found != measured.end()) return found->second;
    StartHome bareHome(0), appHome(variables);
    runProbe("bare", bareHome.home.path()); // caches warm
    runProbe("app", appHome.home.path());
    std::vector<double> paints, cpu, sizes, barePaints, bareCpu, bareSizes, ratios, cpuRatios;
    for (int run = 0; run < startRuns; ++run) {
        // Which goes first alternates, so neither always follows the other's page-cache traffic.
        ProbeRun bare, app;
        if (run % 2 == 0) {
            bare = runProbe("bare", bareHome.home.path());
            app = runProbe("app", appHome.home.path());
        } else {
            app = runProbe("app", appHome.home.path());
            bare = runProbe("bare", bareHome.home.path());
        }
        paints.push_back(app.firstPaintMs);
        cpu.push_back(app.firstPaintCpuMs);
        sizes.push_back(app.rssMB);
        barePaints.push_back(bare.firstPaintMs);
        bareCpu.push_back(bare.firstPaintCpuMs);
        bareSizes.push_back(bare.rssMB);
        ratios.push_back(app.firstPaintMs / bare.firstPaintMs);
        cpuRatios.push_back(app.firstPaintCpuMs / bare.firstPaintCpuMs);
    }
    return measured[variables] = {median(paints),  median(cpu),       median(sizes),  median(barePaints),
                                  median(bareCpu), median(bareSizes), median(ratios), median(cpuRatios)};
}

void startCase(benchmark::State& state) {
    const int variables = static_cast<int>(state.range(0));
    const StartRuns small = pairedRuns(1'000);
    const StartRuns runs = pairedRuns(variables);
    for (auto _ : state) state.SetIterationTime(runs.paintMs / 1000);
    state.counters["firstPaintMs"] = runs.paintMs;
    state.counters["bareWindowMs"] = runs.bareMs;
    state.counters["xBareWindow"] = runs.xBare;
    state.counters["firstPaintCpuMs"] = runs.cpuMs;
    state.counters["xBareWindowCpu"] = runs.xBareCpu;
    state.counters["rssMB"] = runs.rssMB;
    state.counters["bareRssMB"] = runs.bareRssMB;
    state.counters["xStore1k"] = runs.rssMB / small.rssMB;
}

void registerAll() {
    if (fs::exists(probeBinary("AppStartProbe")) && fs::exists(probeBinary("BareWindowProbe")))
        benchmark::RegisterBenchmark("App/start", startCase)
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (const char* where : {"elsewhere", "shownRow", "newShownRow", "projectListShown"}) {
        benchmark::RegisterBenchmark((std::string("App/outsideWrite/") + where).c_str(),
                                     [where = std::string(where)](benchmark::State& state) { outsideWriteCase(state, where); })
            ->Arg(1'000)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Iterations(15)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    const auto sizes = [](benchmark::internal::Benchmark* b, int iterations) {
        b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    sizes(benchmark::RegisterBenchmark("App/outsideWrite/overflowShown", overflowCase), 5);
    sizes(benchmark::RegisterBenchmark("App/openList", openListCase), 5);
    sizes(benchmark::RegisterBenchmark("App/searchKeystroke", searchCase), 10);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
