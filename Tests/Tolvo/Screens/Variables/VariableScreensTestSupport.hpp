#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "VariableTestSupport.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/AppServices.hpp"

namespace tolvo::app::testing {

// What the variable screens are given, over a store file of their own (so a test can reopen it as
// the next launch, or write to it as another program would): a keychain over a memory keyring and a
// secrets file, a clipboard with a hand-fired clear, background work that runs when the test says,
// and alerts answered by script.
struct VariableScreensFixture {
    VariableScreensFixture() : secureStorage(folder.path() / "container"), keychain(keyring, secureStorage) {
        std::filesystem::create_directories(folder.path() / "container");
        std::filesystem::permissions(folder.path() / "container", std::filesystem::perms::owner_all);
        container = std::make_unique<ModelContainer>(ModelConfiguration::file(storePath()));
    }

    std::filesystem::path storePath() const { return folder.path() / "default.store"; }
    ModelContext& context() const { return container->mainContext(); }
    // The next launch: a new container over the same file.
    void reopen() {
        container.reset();
        container = std::make_unique<ModelContainer>(ModelConfiguration::file(storePath()));
    }

    AppServices services() {
        AppServices s;
        s.alerts = &alerts;
        s.modelContext = &context();
        s.keychain = &keychain;
        s.clipboard = &clipboardService;
        s.background = &background;
        return s;
    }

    std::shared_ptr<Project> addProject(const std::string& name) {
        auto project = Project::create(name, std::string(Project::defaultColorHex), "folder.fill");
        context().insert(project);
        EnvironmentGroup::createDefaults(project, &context());
        context().save();
        return project;
    }
    static std::shared_ptr<EnvironmentGroup> environment(const Project& project, const std::string& name) {
        return VariableFixture::environment(project, name);
    }
    // Saved at once; a secret's value goes to the keychain.
    std::shared_ptr<Variable> addVariable(const std::shared_ptr<Project>& project, const std::string& key,
                                          const std::set<Uuid>& environments, bool secret = false,
                                          const std::string& value = "value", std::optional<std::string> notes = std::nullopt) {
        auto variable = Variable::create(key, secret ? std::string(Variable::securedPlaceholder) : value, secret,
                                         std::move(notes), 0, environments, project->id());
        variable->setProject(project);
        context().insert(variable);
        context().save();
        if (secret) keychain.save(value, variable->id());
        return variable;
    }
    std::shared_ptr<Variable> find(const std::string& key) const {
        FetchDescriptor<Variable> descriptor;
        descriptor.predicate = [&key](const Variable& v) { return v.key() == key; };
        const auto found = context().fetch(descriptor);
        return found.empty() ? nullptr : found.front();
    }
    std::size_t variableCount() const { return context().fetchCount(FetchDescriptor<Variable>{}); }

    tolvo::testing::TemporaryFolder folder;
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage;
    KeychainService keychain;
    std::unique_ptr<ModelContainer> container;
    ManualBackgroundWork background;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    FakeSingleShotTimer* clearTimer = new FakeSingleShotTimer;
    ClipboardService clipboardService{clipboard, std::unique_ptr<SingleShotTimer>(clearTimer), clearTimer->clock()};
    AlertPresenter alerts;
};

} // namespace tolvo::app::testing
