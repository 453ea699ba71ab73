// The window's event loop while a screen's write waits for another program's store lock, while the
// start-up waits for a store another program is setting up, and while a 100 MB file is offered to
// "Import File...": prints the longest gap between two ticks of a 5 ms
// timer on the GUI thread (it must stay under 100 ms). Run by hand: build/bin/WindowResponsivenessBenchmark
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "Platform/Sqlite.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorViewModel.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/Shell/StoreOpening.hpp"
#include "Tolvo/Shell/StoreOpeningWindow.hpp"

using namespace tolvo;
using namespace tolvo::app;

namespace {

// Runs the event loop until `finished` says so, and returns the longest gap between timer ticks.
qint64 longestGap(const std::function<bool()>& finished) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (finished()) QCoreApplication::exit(0);
    });
    tick.start();
    QCoreApplication::exec();
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tolvo::testing::TemporaryFolder folder;
    ThreadPoolBackgroundWork background;

    // 1. "Create" while another program holds the store's write lock for 10 s.
    const auto storePath = folder.path() / "default.store";
    ModelContainer container(ModelConfiguration::file(storePath));
    {
        auto other = platform::SqliteDatabase::open(storePath.string(), SQLITE_OPEN_READWRITE);
        other.execute("BEGIN IMMEDIATE");
        std::thread holder([&other] {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            other.execute("ROLLBACK");
        });
        ProjectEditorViewModel editor(container.mainContext(), &background, nullptr);
        editor.setName(QStringLiteral("api"));
        bool done = false;
        bool saved = false;
        QElapsedTimer total;
        total.start();
        QTimer::singleShot(0, [&] {
            editor.save([&](const ProjectEditorViewModel::SaveResult& result) {
                done = true;
                saved = result.outcome == ProjectEditorViewModel::SaveOutcome::saved;
            });
        });
        const qint64 gap = longestGap([&] { return done; });
        holder.join();
        std::printf("store lock held 10 s: saved=%s after %lld ms, longest event-loop gap %lld ms\n", saved ? "yes" : "no",
                    static_cast<long long>(total.elapsed()), static_cast<long long>(gap));
    }

    // 2. The start-up while another program holds the write lock of the store it is setting up for 10 s:
    // the store opens on the GUI thread, the waiting window shows meanwhile.
    {
        const auto newStore = folder.path() / "new" / "default.store";
        std::filesystem::create_directories(newStore.parent_path());
        auto other = platform::SqliteDatabase::open(newStore.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        other.queryText("PRAGMA journal_mode = WAL");
        other.execute("BEGIN IMMEDIATE");
        std::thread holder([&other] {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            other.execute("ROLLBACK");
        });
        StoreOpening::Dependencies dependencies;
        dependencies.background = &background;
        dependencies.limit = std::chrono::seconds(30);
        StoreOpening opening({{StoreLocation::sharedFile, ModelConfiguration::file(newStore)}}, dependencies);
        StoreOpeningWindow window(opening);
        QObject::connect(&opening, &StoreOpening::stateChanged, [&window](StoreOpening::State state) {
            if (state == StoreOpening::State::waiting) window.show();
        });
        bool sawWaiting = false;
        QElapsedTimer total;
        total.start();
        QTimer::singleShot(0, [&] { opening.open(); });
        const qint64 gap = longestGap([&] {
            sawWaiting = sawWaiting || window.isVisible();
            return opening.state() == StoreOpening::State::opened || opening.state() == StoreOpening::State::failed;
        });
        holder.join();
        std::printf("start-up, store lock held 10 s: opened=%s after %lld ms (waiting window shown: %s), longest event-loop "
                    "gap %lld ms\n",
                    opening.state() == StoreOpening::State::opened ? "yes" : "no", static_cast<long long>(total.elapsed()),
                    sawWaiting ? "yes" : "no", static_cast<long long>(gap));
    }

    // 3. A 100 MB file offered to the import sheet.
    const auto big = folder.path() / "big.env";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line = "KEY_0123456789=value_0123456789_0123456789_0123456789\n";
        for (std::size_t written = 0; written < 100u * 1024 * 1024; written += line.size()) out << line;
    }
    ImportViewModel import(container.mainContext(), nullptr, background, nullptr, nullptr, nullptr, nullptr);
    bool answered = false;
    QObject::connect(&import, &ImportViewModel::changed, [&] { answered = !import.fileMessage().isEmpty(); });
    QElapsedTimer total;
    total.start();
    QTimer::singleShot(0, [&] { import.loadFile(QString::fromStdString(big.string())); });
    const qint64 gap = longestGap([&] { return answered; });
    std::printf("100 MB file offered: \"%s\" after %lld ms, longest event-loop gap %lld ms\n",
                import.fileMessage().toUtf8().constData(), static_cast<long long>(total.elapsed()), static_cast<long long>(gap));
    return 0;
}
