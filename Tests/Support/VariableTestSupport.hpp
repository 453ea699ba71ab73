/*
 * Gathers what a variable test needs into one fixture. Helpers add projects with their default
 * environments and add variables with or without a project, and secrets are saved through the
 * keychain. No helper calls save, so each test decides when to commit.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QString>

#include "TemporaryFolder.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Clipboard.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "TestDoubles/FakeClipboard.hpp"

namespace tolvo::app::testing {

// A store in memory, a keychain over a memory keyring and a secrets file of its own, a clipboard
// with a hand-fired clear timer, and background work that runs only when the test says so.
struct VariableFixture {
    // secureStorage and keychain are built here from folder and keyring, which are declared, and
    // so constructed, before them.
    VariableFixture() : secureStorage(folder.path()), keychain(keyring, secureStorage) {}

    ModelContext& context() const { return container.mainContext(); }

    // Inserts the project first, then creates its default environments in the same context.
    std::shared_ptr<Project> addProject(const std::string& name) {
        auto project = Project::create(name, std::string(Project::defaultColorHex), "folder.fill");
        context().insert(project);
        EnvironmentGroup::createDefaults(project, &context());
        return project;
    }
    // The project's environment called `name`.
    static std::shared_ptr<EnvironmentGroup> environment(const Project& project, const std::string& name) {
        // Matches on name alone and returns the first group found, or nullptr when the project has
        // none by that name.
        for (const auto& group : project.groups())
            if (group->name() == name) return group;
        return nullptr;
    }
    std::shared_ptr<Variable> addVariable(const std::shared_ptr<Project>& project, const std::string& key,
                                          const std::set<Uuid>& environments, bool secret = false,
                                          const std::string& value = "value") {
        // Without a project the variable gets no project ID and is inserted into the context
        // directly; with one it is attached through setProject instead of insert.
        auto variable = Variable::create(key, value, secret, std::nullopt, 0, environments,
                                         project ? std::optional<Uuid>(project->id()) : std::nullopt);
        if (project)
            variable->setProject(project);
        else
            context().insert(variable);
        return variable;
    }
    void storeSecret(const Variable& variable, const std::string& value) { keychain.save(value, variable.id()); }

    tolvo::testing::TemporaryFolder folder;
    ModelContainer container{ModelConfiguration::inMemory()};
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage;
    KeychainService keychain;
    ManualBackgroundWork background;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // The pointer is kept after clipboardService takes ownership, so a test can fire the clear
    // timer and read its clock while the service lives.
    FakeSingleShotTimer* clearTimer = new FakeSingleShotTimer;
    ClipboardService clipboardService{clipboard, std::unique_ptr<SingleShotTimer>(clearTimer), clearTimer->clock()};
};

} // namespace tolvo::app::testing
