/*
 * Fills in a missing project identifier on live variables from the project each one links to, and
 * counts how many it changed.
 */
#include "Tolvo/Services/Sync/ProjectIDRepair.hpp"

#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"

namespace tolvo::app {

int fillMissingProjectIDs(const std::vector<std::shared_ptr<Variable>>& variables) {
    int repaired = 0;
    for (const auto& variable : variables) {
        // A variable counts as live only when it has a model context and is not deleted.
        const bool live = variable->modelContext() != nullptr && !variable->isDeleted();
        if (!live || !variable->projectID().empty()) continue;
        // A variable with no linked project is left unchanged and is not counted.
        if (const auto project = variable->project()) {
            variable->setProjectID(project->id());
            ++repaired;
        }
    }
    return repaired;
}

} // namespace tolvo::app
