/*
 * Deletes one environment for the screens: it resolves the owning project, refuses when the store
 * does not accept writes, and hands the deletion to recordDeletion, turning its result or
 * exception into an EnvironmentDeletionResult.
 */
#include "Tolvo/Screens/Environments/EnvironmentDeletion.hpp"

#include <exception>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Services/RecordDeletion.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {

EnvironmentDeletionResult deleteEnvironment(ModelContext& context, const std::shared_ptr<Project>& project,
                                            const std::shared_ptr<EnvironmentGroup>& environment) {
    if (!environment) return {};
    // The environment's own project wins; the given project is used only when it has none.
    const std::shared_ptr<Project> owner = environment->project() ? environment->project() : project;
    if (!owner) return {};
    // A refusal is reported as the error without touching the store.
    if (auto refusal = storeWriteRefusal(context)) return EnvironmentDeletionResult{false, *refusal, {}};
    try {
        std::optional<std::vector<Uuid>> secrets = recordDeletion::deleteEnvironment(context, *environment, *owner);
        // No result from recordDeletion means nothing was deleted, reported with no error.
        if (!secrets) return {};
        return EnvironmentDeletionResult{true, QString(), std::move(*secrets)};
    } catch (const std::exception& error) {
        return EnvironmentDeletionResult{false, QString::fromStdString(error.what()), {}};
    }
}

} // namespace tolvo::app
