// The import sheet's two costs that grow with the text:
//  - a 10,000-line paste parsed and previewed (detection, parsing, the existing-key count, the preview
//    model's reset and one painting of the visible rows); target under 50 ms;
//  - the import routine storing 10,000 new plain entries (target under 1 s) and 1,000 new secret
//    entries with no keyring, the encrypted file alone holding the values (target under 2 s), into a
//    store file in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Import/ImportRoutine.hpp"
#include "Tolvo/Screens/Import/ImportSheet.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/Screens/Import/PasteParser.hpp"
#include "Tolvo/UI/AppServices.hpp"
#include "TemporaryFolder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvo;
using namespace tolvo::app;

std::string lines(const std::string& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i % 50 == 0) text += "# section " + std::to_string(i / 50) + "\n";
        text += prefix + std::to_string(i) + "=\"value-" + std::to_string(i) + "-0123456789abcdef\"\n";
    }
    return text;
}

// A store file, a keychain whose keyring is unavailable, and a project with its default environments.
struct Store {
    Store()
        : container(ModelConfiguration::file(folder.path() / "default.store")), secureStorage(folder.path() / "container"),
          keychain(keyring, secureStorage) {
        fs::create_directories(folder.path() / "container");
        fs::permissions(folder.path() / "container", fs::perms::owner_all);
        keyring.setUnavailable(true);
        project = Project::create("Bench", std::string(Project::defaultColorHex), "folder.fill");
        context().insert(project);
        EnvironmentGroup::createDefaults(project, &context());
        context().save();
        environment = project->groups().front();
    }
    ModelContext& context() { return container.mainContext(); }

    tolvo::testing::TemporaryFolder folder;
    ModelContainer container;
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage;
    KeychainService keychain;
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> environment;
};

void BM_ParseAndPreview10000Lines(benchmark::State& state) {
    Store store;
    ManualBackgroundWork background(true);
    AppServices services;
    services.modelContext = &store.context();
    services.keychain = &store.keychain;
    services.background = &background;
    ImportSheet sheet(services, store.project, store.environment);
    sheet.resize(700, 800);
    sheet.show();
    QCoreApplication::processEvents();
    auto* list = sheet.findChild<QListView*>(QStringLiteral("previewList"));
    const QString texts[2] = {QString::fromStdString(lines("SETTING_", 10'000)),
                              QString::fromStdString(lines("OPTION_", 10'000))};
    int turn = 0;
    for (auto _ : state) {
        sheet.viewModel()->setInputText(texts[turn++ % 2]);
        QPixmap frame = list->viewport()->grab();
        benchmark::DoNotOptimize(frame);
    }
    if (sheet.viewModel()->parsedVariables().size() != 10'000) state.SkipWithError("the preview is incomplete");
}
BENCHMARK(BM_ParseAndPreview10000Lines)->Unit(benchmark::kMillisecond);

// What one keystroke costs the GUI thread in a 10,000-line text: the editor's own work and handing
// the text to the parse, which runs on a worker (run here outside the timing).
void BM_KeystrokeIn10000Lines(benchmark::State& state) {
    Store store;
    ManualBackgroundWork background(false);
    AppServices services;
    services.modelContext = &store.context();
    services.keychain = &store.keychain;
    services.background = &background;
    ImportSheet sheet(services, store.project, store.environment);
    sheet.resize(700, 800);
    sheet.show();
    auto* editor = sheet.findChild<QPlainTextEdit*>(QStringLiteral("importEditor"));
    editor->setPlainText(QString::fromStdString(lines("SETTING_", 10'000)));
    background.runAll();
    editor->moveCursor(QTextCursor::End);
    for (auto _ : state) {
        editor->insertPlainText(QStringLiteral("X"));
        state.PauseTiming();
        background.runAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeIn10000Lines)->Unit(benchmark::kMillisecond);

// The conflict screen for a 10,000-line text whose every key exists already.
void BM_ConflictScreen10000Rows(benchmark::State& state) {
    Store store;
    ManualBackgroundWork background(true);
    const auto parsed = pasteParser::parse(lines("SETTING_", 10'000)).variables;
    auto order = 0;
    for (const auto& entry : parsed) {
        auto variable =
            Variable::create(entry.key, "old", false, std::nullopt, order++, {store.environment->id()}, store.project->id());
        variable->setProject(store.project);
    }
    store.context().save();
    AppServices services;
    services.modelContext = &store.context();
    services.keychain = &store.keychain;
    services.background = &background;
    for (auto _ : state) {
        ImportSheet sheet(services, store.project, store.environment);
        sheet.resize(700, 800);
        sheet.show();
        sheet.viewModel()->setInputText(QString::fromStdString(lines("SETTING_", 10'000)));
        sheet.viewModel()->startImport();
        QCoreApplication::processEvents();
        if (sheet.viewModel()->conflicts().size() != 10'000) state.SkipWithError("conflicts missing");
    }
}
BENCHMARK(BM_ConflictScreen10000Rows)->Unit(benchmark::kMillisecond);

// The parse alone, as the worker runs it.
void BM_Parse10000Lines(benchmark::State& state) {
    const std::string text = lines("SETTING_", 10'000);
    for (auto _ : state) benchmark::DoNotOptimize(pasteParser::parse(text));
}
BENCHMARK(BM_Parse10000Lines)->Unit(benchmark::kMillisecond);

void runImport(benchmark::State& state, const std::string& prefix, int count, ImportRoutine::Options options = {}) {
    const auto parsed = pasteParser::parse(lines(prefix, count)).variables;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        ManualBackgroundWork background(false);
        std::optional<ImportResult> result;
        state.ResumeTiming();
        ImportRoutine* routine = ImportRoutine::create(store->context(), &store->keychain, background, parsed, {}, false,
                                                       store->environment, store->project, options);
        QObject::connect(routine, &ImportRoutine::finished, [&result](const ImportResult& r) { result = r; });
        routine->run();
        background.runAll();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!result || result->imported != count) {
            state.SkipWithError("not every entry was imported");
            break;
        }
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Import10000PlainEntries(benchmark::State& state) { runImport(state, "SETTING_", 10'000); }
BENCHMARK(BM_Import10000PlainEntries)->Unit(benchmark::kMillisecond);

void BM_Import1000SecretEntriesWithoutKeyring(benchmark::State& state) { runImport(state, "API_TOKEN_", 1'000); }
BENCHMARK(BM_Import1000SecretEntriesWithoutKeyring)->Unit(benchmark::kMillisecond);

// For comparison: every entry its own save and secrets-file write, as the routine falls back to after
// a failed group.
void BM_Import10000PlainEntriesOneSaveEach(benchmark::State& state) { runImport(state, "SETTING_", 10'000, {1}); }
BENCHMARK(BM_Import10000PlainEntriesOneSaveEach)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_Import1000SecretEntriesOneWriteEach(benchmark::State& state) { runImport(state, "API_TOKEN_", 1'000, {1}); }
BENCHMARK(BM_Import1000SecretEntriesOneWriteEach)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
