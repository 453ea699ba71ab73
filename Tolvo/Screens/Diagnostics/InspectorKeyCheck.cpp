#include "Tolvo/Screens/Diagnostics/InspectorKeyCheck.hpp"

#include <exception>
#include <vector>

#include <QStringList>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"

namespace tolvo::app {

namespace {

// The variable editor's messages, written exactly as that editor shows them.
const QString noEnvironmentsSelected = QStringLiteral("Selecciona al menos un entorno");
const QString duplicateInPrefix = QStringLiteral("Ya existe una variable con esta clave en '");
const QString duplicateAcrossPrefix = QStringLiteral("Ya existe una variable con esta clave en: ");
const QString duplicateSuggestion = QStringLiteral("Edita la variable existente o elige un nombre diferente.");

} // namespace

std::optional<InspectorKeyProblem> checkInspectorSelection(const std::string& key, const std::set<Uuid>& environmentIDs,
                                                           const std::shared_ptr<Project>& project,
                                                           const std::optional<Uuid>& excludingID, const ModelContext& context) {
    if (environmentIDs.empty()) return InspectorKeyProblem{noEnvironmentsSelected, std::nullopt, std::nullopt};
    if (!project) return std::nullopt;

    std::vector<std::shared_ptr<Variable>> sameKey;
    try {
        sameKey = context.fetch<Variable>({.predicate = [&](const Variable& variable) { return variable.key() == key; }});
    } catch (const std::exception&) {
        // A fetch that fails finds nothing, as the variable editor's check does.
        return std::nullopt;
    }
    for (const auto& other : sameKey) {
        const auto owner = other->project();
        if (!owner || owner->id() != project->id()) continue;
        if (excludingID && other->id() == *excludingID) continue;
        std::set<Uuid> overlap;
        for (const Uuid& id : other->environments())
            if (environmentIDs.count(id) != 0) overlap.insert(id);
        if (overlap.empty()) continue;

        QStringList names;
        for (const auto& group : project->groups())
            if (overlap.count(group->id()) != 0) names << QString::fromStdString(group->name());
        const QString description = names.size() == 1 ? duplicateInPrefix + names.front() + QStringLiteral("'")
                                                       : duplicateAcrossPrefix + names.join(QStringLiteral(", "));
        return InspectorKeyProblem{description, duplicateSuggestion, other->id()};
    }
    return std::nullopt;
}

} // namespace tolvo::app
