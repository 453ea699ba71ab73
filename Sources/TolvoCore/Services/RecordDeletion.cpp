#include "TolvoCore/Services/RecordDeletion.hpp"

#include <unordered_set>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"

namespace tolvo::recordDeletion {

namespace {

bool isIn(const ModelContext& context, const PersistentModel& record) {
    return record.modelContext() == &context && !record.isDeleted();
}

// Applies `change` and saves, or rolls the context back and rethrows.
template <typename Change>
void saveOrRollBack(ModelContext& context, Change&& change) {
    try {
        change();
        context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
}

} // namespace

std::optional<std::vector<Uuid>> deleteProject(ModelContext& context, Project& project) {
    const ModelContext::WriteTransaction transaction(context);
    if (!isIn(context, project)) return std::nullopt;
    std::vector<Uuid> secrets;
    for (const auto& variable : project.variables())
        if (variable->isSecret()) secrets.push_back(variable->id());
    saveOrRollBack(context, [&] { context.remove(project.shared_from_this()); });
    return secrets;
}

std::vector<std::shared_ptr<Variable>> variablesOfEnvironment(ModelContext& context, const Project& project,
                                                              const EnvironmentGroup& environment) {
    const Uuid environmentID = environment.id();
    const std::string projectID = project.id().uuidString();
    // The set's text or its parsed set: a set written in another letter case counts too.
    const auto includes = [&environmentID](const Variable& variable) {
        return variable.appliesTo(environmentID) || variable.environments().contains(environmentID);
    };
    std::vector<std::shared_ptr<Variable>> found;
    std::unordered_set<const Variable*> seen;
    const auto take = [&](const std::shared_ptr<Variable>& variable) {
        if (includes(*variable) && seen.insert(variable.get()).second) found.push_back(variable);
    };
    for (const auto& variable : project.variables()) take(variable);
    // Those naming the project without its link are looked up by the identifier column: a store that
    // reads lists on demand (tolvo-mcp) reads them alone, not every variable of every project.
    for (const auto& variable : context.fetchWhereText<Variable>(Variable::Key::projectID, projectID)) take(variable);
    return found;
}

std::optional<std::vector<Uuid>> deleteEnvironment(ModelContext& context, EnvironmentGroup& environment, Project& project) {
    const ModelContext::WriteTransaction transaction(context);
    if (!isIn(context, environment)) return std::nullopt;
    std::vector<Uuid> secrets;
    saveOrRollBack(context, [&] {
        const Uuid id = environment.id();
        for (const auto& variable : variablesOfEnvironment(context, project, environment)) {
            auto remaining = variable->environments();
            remaining.erase(id);
            if (!remaining.empty()) {
                variable->setEnvironments(remaining);
            } else {
                if (variable->isSecret()) secrets.push_back(variable->id());
                context.remove(variable);
            }
        }
        context.remove(environment.shared_from_this());
    });
    return secrets;
}

std::optional<std::vector<Uuid>> deleteVariable(ModelContext& context, Variable& variable) {
    const ModelContext::WriteTransaction transaction(context);
    if (!isIn(context, variable)) return std::nullopt;
    std::vector<Uuid> secrets;
    if (variable.isSecret()) secrets.push_back(variable.id());
    saveOrRollBack(context, [&] { context.remove(variable.shared_from_this()); });
    return secrets;
}

void removeSecrets(KeychainService& keychain, const std::vector<Uuid>& ids) noexcept {
    // One write of the secrets file for all of them: a project's thousands of secrets go at once.
    keychain.removeMany(ids);
}

} // namespace tolvo::recordDeletion
