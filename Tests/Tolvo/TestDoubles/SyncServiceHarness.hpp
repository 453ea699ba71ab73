#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QObject>

#include "TestDoubles/FakeSyncEnvironment.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Services/Sync/SyncState.hpp"

namespace tolvo::app {
// Readable failures: the case, the payload and the display text.
inline void PrintTo(const SyncState& state, std::ostream* out) {
    *out << "SyncState(" << static_cast<int>(state.kind()) << ", " << state.progress() << ", \""
         << state.displayText().toStdString() << "\")";
}
} // namespace tolvo::app

namespace tolvo::testing {

// A sync service over FakeSyncEnvironment and a store, with every state it reports recorded.
struct SyncServiceHarness {
    FakeSyncEnvironment environment;
    std::unique_ptr<ModelContainer> container = std::make_unique<ModelContainer>(ModelConfiguration::inMemory());
    std::unique_ptr<app::CloudKitSyncService> service;
    std::vector<app::SyncState> states;

    ModelContext& context() const { return container->mainContext(); }

    // Creates the service and lets its first account check run.
    app::CloudKitSyncService& start() {
        service = std::make_unique<app::CloudKitSyncService>(environment.dependencies());
        QObject::connect(service.get(), &app::CloudKitSyncService::syncStateChanged,
                         [this](const app::SyncState& state) { states.push_back(state); });
        environment.scheduler->runDue();
        return *service;
    }
};

// Inserts (without saving) `projects` projects with the default environments, `environments`
// environments of no project and `variables` variables spread over the first project, or of no
// project when there is none.
inline void addRecords(ModelContext& context, int projects, int environments, int variables) {
    std::shared_ptr<Project> first;
    for (int i = 0; i < projects; ++i) {
        auto project = Project::create("project " + std::to_string(i), "#8E8E93", "folder.fill");
        context.insert(project);
        EnvironmentGroup::createDefaults(project, &context);
        if (!first) first = project;
    }
    for (int i = 0; i < environments; ++i) context.insert(EnvironmentGroup::create("loose", "folder.fill", i, false));
    for (int i = 0; i < variables; ++i) {
        auto variable = Variable::create("KEY_" + std::to_string(i), "value", false, std::nullopt, i, {},
                                         first ? std::optional<Uuid>(first->id()) : std::nullopt);
        if (first)
            variable->setProject(first);
        else
            context.insert(variable);
    }
}

} // namespace tolvo::testing
