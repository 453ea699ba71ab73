#pragma once

#include <memory>
#include <string>

#include <QLabel>
#include <gtest/gtest.h>

#include "TestDoubles/FakeSyncEnvironment.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/AppServices.hpp"

namespace tolvo::app::testing {

// One store file in a private home, a keychain over a memory keyring and a secrets file of its own,
// background work the test runs by hand, scripted alerts and a sync service without a cloud account
// (as on this platform).
class DiagnosticsEnvironment {
public:
    DiagnosticsEnvironment()
        : container(ModelConfiguration::file(home.path() / "store" / "default.store")),
          secureStorage(ShellEnvironment::makeFolder(home.path() / "container")), keychain(keyring, secureStorage) {
        sync.account->signedIn = false;
        syncService = std::make_unique<CloudKitSyncService>(sync.dependencies());
        sync.scheduler->runDue();
    }

    ModelContext& context() const { return container.mainContext(); }

    AppServices services() {
        AppServices services;
        services.alerts = &alerts;
        services.modelContext = &context();
        services.keychain = &keychain;
        services.syncService = syncService.get();
        services.background = &background;
        return services;
    }

    // Another program's connection to the same store file.
    std::unique_ptr<ModelContainer> secondConnection() const {
        return std::make_unique<ModelContainer>(ModelConfiguration::file(home.path() / "store" / "default.store"));
    }

    bool hasSecret(const Uuid& id) { return keychain.exists(id); }

    tolvo::testing::TemporaryHome home;
    ModelContainer container;
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage;
    KeychainService keychain;
    ManualBackgroundWork background;
    AlertPresenter alerts;
    tolvo::testing::FakeSyncEnvironment sync;
    std::unique_ptr<CloudKitSyncService> syncService;
};

// A store with one record of each kind of problem, beside healthy ones:
//  healthy       "HEALTHY" (project, identifier, development)
//  noID          "NO_ID": project link, empty identifier, development             -> repaired
//  noEnvSecret   "NO_ENV_SECRET": secret, project and identifier, no environment   -> deleted with its secret
//  noIDNoEnv     "NO_ID_NO_ENV": secret, project link, no identifier, no environment -> repaired and deleted
//  homeless      "HOMELESS": no project, no identifier, development                -> left as it is
//  namesOrphan   "NAMES_ORPHAN": project and identifier, only the orphan environment -> left with none
//  sharedOrphan  "SHARED_ORPHAN": project and identifier, development and the orphan -> development only
//  orphan        environment "Orphan" without a project                             -> deleted
struct ProblemFixture {
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> development;
    std::shared_ptr<EnvironmentGroup> orphan;
    std::shared_ptr<Variable> healthy, noID, noEnvSecret, noIDNoEnv, homeless, namesOrphan, sharedOrphan;

    static ProblemFixture make(DiagnosticsEnvironment& environment) {
        ModelContext& context = environment.context();
        ProblemFixture f;
        f.project = Project::create("Web", std::string(Project::defaultColorHex), "folder.fill");
        context.insert(f.project);
        EnvironmentGroup::createDefaults(f.project, &context);
        for (const auto& group : f.project->groups())
            if (group->name() == "development") f.development = group;
        f.orphan = EnvironmentGroup::create("Orphan", "leaf.fill", 0, false);
        context.insert(f.orphan);

        const auto variable = [&](const std::string& key, bool secret, std::set<Uuid> environments, bool linked, bool withID) {
            auto made = Variable::create(key, "value of " + key, secret, std::nullopt, 0, environments,
                                         withID ? std::optional<Uuid>(f.project->id()) : std::nullopt);
            if (linked)
                made->setProject(f.project);
            else
                context.insert(made);
            if (secret) environment.keychain.save("secret of " + key, made->id());
            return made;
        };
        const Uuid dev = f.development->id();
        f.healthy = variable("HEALTHY", false, {dev}, true, true);
        f.noID = variable("NO_ID", false, {dev}, true, false);
        f.noEnvSecret = variable("NO_ENV_SECRET", true, {}, true, true);
        f.noIDNoEnv = variable("NO_ID_NO_ENV", true, {}, true, false);
        f.homeless = variable("HOMELESS", false, {dev}, false, false);
        f.namesOrphan = variable("NAMES_ORPHAN", false, {f.orphan->id()}, true, true);
        f.sharedOrphan = variable("SHARED_ORPHAN", false, {dev, f.orphan->id()}, true, true);
        context.save();
        return f;
    }
};

inline QString labelText(QObject* root, const char* name) {
    auto* label = findByName<QLabel>(root, QString::fromLatin1(name));
    return label != nullptr ? label->text() : QString();
}

} // namespace tolvo::app::testing
