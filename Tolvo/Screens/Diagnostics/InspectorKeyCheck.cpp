#include "Tolvo/Screens/Diagnostics/InspectorKeyCheck.hpp"

#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/Screens/Variables/VariableValidationError.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"

namespace tolvo::app {

namespace {

InspectorKeyProblem problemOf(const VariableValidationError& error) {
    const std::optional<std::string> suggestion = error.recoverySuggestion();
    return InspectorKeyProblem{QString::fromStdString(error.errorDescription()),
                               suggestion ? std::optional<QString>(QString::fromStdString(*suggestion)) : std::nullopt,
                               error.existingVariableID()};
}

} // namespace

std::optional<InspectorKeyProblem> checkInspectorSelection(const std::string& key, const std::set<Uuid>& environmentIDs,
                                                           const std::shared_ptr<Project>& project,
                                                           const std::optional<Uuid>& excludingID, const ModelContext& context) {
    if (environmentIDs.empty()) return problemOf(VariableValidationError::noEnvironmentsSelected());
    if (!project) return std::nullopt;
    if (auto duplicate = VariableViewModel::duplicateKeyError(key, environmentIDs, *project, excludingID, context))
        return problemOf(*duplicate);
    return std::nullopt;
}

} // namespace tolvo::app
