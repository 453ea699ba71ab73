#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "TestDoubles/FakeAuthenticator.hpp"
#include "TestDoubles/FakeSyncEnvironment.hpp"
#include "QtPrinting.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "TemporaryFolder.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Preferences.hpp"
#include "Tolvo/Shell/SharedModelContainer.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"
#include "Tolvo/Shell/TolvoApplication.hpp"

namespace tolvo::app::testing {

using tolvo::testing::FakeAuthenticator;

// Polls the event loop until `condition` holds or `timeout` passes; only for what the platform does
// in its own time (a window being minimised), never for the application's timers or workers, which
// tests drive by hand.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(timeout.count())) return false;
        QTest::qWait(10);
    }
    return true;
}

// Finds a widget by object name below `root` (the root itself included), failing the test when none.
template <class Widget = QWidget>
Widget* findByName(QObject* root, const QString& name) {
    if (root->objectName() == name)
        if (auto* self = qobject_cast<Widget*>(root)) return self;
    auto* found = root->findChild<Widget*>(name);
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

// A project with the default environments and `variables` variables (every `secretEvery`-th one
// secret), created `ageHours` hours ago, inserted into `context` and saved.
struct MadeProject {
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<Variable>> variables;
};

inline MadeProject makeProject(ModelContext& context, const std::string& name, int variables, int ageHours = 0,
                               int secretEvery = 0) {
    MadeProject made;
    made.project = Project::create(name, std::string(Project::defaultColorHex), "folder.fill");
    made.project->setTimestamp(currentDateTime() - std::chrono::hours(ageHours));
    context.insert(made.project);
    EnvironmentGroup::createDefaults(made.project, &context);
    const auto firstGroup = made.project->groups().front();
    for (int i = 0; i < variables; ++i) {
        const bool secret = secretEvery > 0 && i % secretEvery == 0;
        auto variable = Variable::create("KEY_" + std::to_string(i), "value " + std::to_string(i), secret, std::nullopt, i,
                                         {firstGroup->id()}, made.project->id());
        variable->setProject(made.project);
        made.variables.push_back(variable);
    }
    context.save();
    return made;
}

// The project's environment of that name (as stored), or none.
inline std::shared_ptr<EnvironmentGroup> environmentNamed(const Project& project, const std::string& name) {
    for (const auto& environment : project.groups())
        if (environment->name() == name) return environment;
    return nullptr;
}

// One application over a private home: a store file, a preferences file, a keychain over a memory
// keyring and a secrets file of its own, a fake authenticator, background work that runs when the test
// says so, and a store watcher whose timer never fires by itself (mergeExternalChanges() is its tick).
// restart() builds a new application object over the same files.
class ShellEnvironment {
public:
    // Like this platform: no cloud account.
    ShellEnvironment() : secureStorage(makeFolder(home.path() / "container")), keychain(keyring, secureStorage) {
        sync.account->signedIn = false;
    }
    ~ShellEnvironment() { app.reset(); }

    static std::filesystem::path makeFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::filesystem::path storePath() const { return home.path() / "store" / "default.store"; }

    TolvoApplication::Configuration configuration() {
        TolvoApplication::Configuration configuration;
        configuration.preferences = PreferencesLocation::file(QString::fromStdString((home.path() / "Tolvo.conf").string()));
        configuration.storeCandidates = {{StoreLocation::sharedFile, ModelConfiguration::file(storePath())}};
        configuration.authenticator = authenticator;
        configuration.keychain = &keychain;
        configuration.syncDependencies = sync.dependencies();
        // Owned here until an application takes it, so a configuration built but not started leaks nothing.
        watchTimer = new QTimer(&timerOwner);
        watchTimer->setInterval(std::chrono::hours(24));
        configuration.storeWatchTimer = watchTimer;
        configuration.background = &background;
        return configuration;
    }

    TolvoApplication& start() {
        app = std::make_unique<TolvoApplication>(configuration());
        watchTimer->setParent(app.get());
        return *app;
    }

    TolvoApplication& restart() {
        app.reset();
        return start();
    }

    ModelContext& context() const { return *app->services().modelContext; }

    // What one tick of the store watcher does: merges what other connections committed.
    bool mergeExternalChanges() const { return app->storeWatcher().poll(); }

    QObject timerOwner;
    tolvo::testing::TemporaryHome home;
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage;
    KeychainService keychain;
    std::shared_ptr<FakeAuthenticator> authenticator = std::make_shared<FakeAuthenticator>();
    tolvo::testing::FakeSyncEnvironment sync;
    QTimer* watchTimer = nullptr;
    ManualBackgroundWork background;
    std::unique_ptr<TolvoApplication> app;
};

} // namespace tolvo::app::testing
