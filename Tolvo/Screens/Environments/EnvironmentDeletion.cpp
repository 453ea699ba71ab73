#include "Tolvo/Screens/Environments/EnvironmentDeletion.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_set>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo::app {

namespace {

bool isLive(const std::shared_ptr<PersistentModel>& record) {
    return record && record->modelContext() != nullptr && !record->isDeleted();
}

bool includes(const Variable& variable, const Uuid& environmentID) {
    return variable.appliesTo(environmentID) || variable.environments().contains(environmentID);
}

} // namespace

std::vector<std::shared_ptr<Variable>> variablesOfEnvironment(ModelContext& context, const Project& project,
                                                              const EnvironmentGroup& environment) {
    const Uuid environmentID = environment.id();
    const std::string projectID = project.id().uuidString();
    std::vector<std::shared_ptr<Variable>> found;
    std::unordered_set<const Variable*> seen;
    const auto take = [&](const std::shared_ptr<Variable>& variable) {
        if (includes(*variable, environmentID) && seen.insert(variable.get()).second) found.push_back(variable);
    };
    for (const auto& variable : project.variables()) take(variable);
    for (const auto& variable : context.fetch<Variable>({.predicate = [&](const Variable& v) { return v.projectID() == projectID; }}))
        take(variable);
    return found;
}

EnvironmentDeletionResult deleteEnvironment(ModelContext& context, const std::shared_ptr<Project>& project,
                                            const std::shared_ptr<EnvironmentGroup>& environment) {
    EnvironmentDeletionResult result;
    if (!isLive(environment)) return result;
    const std::shared_ptr<Project> owner = environment->project() ? environment->project() : project;

    const Uuid environmentID = environment->id();
    std::vector<Uuid> deletedSecrets;
    if (owner) {
        for (const auto& variable : variablesOfEnvironment(context, *owner, *environment)) {
            std::set<Uuid> remaining = variable->environments();
            remaining.erase(environmentID);
            if (!remaining.empty()) {
                variable->setEnvironments(remaining);
                ++result.variablesKept;
            } else {
                if (variable->isSecret()) deletedSecrets.push_back(variable->id());
                context.remove(variable);
                ++result.variablesDeleted;
            }
        }
    }
    context.remove(environment);
    try {
        context.save();
    } catch (const std::exception& error) {
        context.rollback();
        return EnvironmentDeletionResult{false, QString::fromStdString(error.what()), {}, 0, 0};
    }
    result.deleted = true;
    result.deletedSecrets = std::move(deletedSecrets);
    return result;
}

} // namespace tolvo::app
