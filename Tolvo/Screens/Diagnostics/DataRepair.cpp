#include "Tolvo/Screens/Diagnostics/DataRepair.hpp"

#include <exception>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/Sync/ProjectIDRepair.hpp"

namespace tolvo::app {

namespace {

bool isLive(const PersistentModel& record) { return record.modelContext() != nullptr && !record.isDeleted(); }

} // namespace

int DataRepair::forgetEnvironments(ModelContext& context, const std::set<Uuid>& environmentIDs) {
    if (environmentIDs.empty()) return 0;
    int changed = 0;
    for (const auto& variable : context.fetch<Variable>()) {
        std::set<Uuid> environments = variable->environments();
        std::size_t removed = 0;
        for (const Uuid& id : environmentIDs) removed += environments.erase(id);
        if (removed == 0) continue;
        variable->setEnvironmentIDs(Variable::encodeEnvironmentSet(environments));
        ++changed;
    }
    return changed;
}

DataRepairResult DataRepair::run(ModelContext& context) {
    DataRepairResult result;
    const auto variables = context.fetch<Variable>();
    const auto groups = context.fetch<EnvironmentGroup>();
    result.repaired = fillMissingProjectIDs(variables);

    for (const auto& variable : variables) {
        if (!isLive(*variable) || !isEmptyField(variable->environmentIDs())) continue;
        // The id is taken now: the record is gone by the time its value is removed.
        if (variable->isSecret()) result.secretsToRemove.push_back(variable->id());
        context.remove(variable);
        ++result.deleted;
    }

    std::set<Uuid> deletedEnvironments;
    for (const auto& group : groups) {
        if (!isLive(*group) || group->project()) continue;
        deletedEnvironments.insert(group->id());
        context.remove(group);
        ++result.deleted;
    }
    forgetEnvironments(context, deletedEnvironments);

    try {
        context.save();
    } catch (const std::exception& error) {
        context.rollback();
        result.saved = false;
        result.error = QString::fromStdString(error.what());
        result.secretsToRemove.clear();
    }
    return result;
}

} // namespace tolvo::app
