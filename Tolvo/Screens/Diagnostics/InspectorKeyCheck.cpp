#include "Tolvo/Screens/Diagnostics/InspectorKeyCheck.hpp"

#include <exception>

#include "TolvoCore/Common/NameMatching.hpp"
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
                                                           const std::shared_ptr<Project>& project, bool entersProject,
                                                           const std::optional<Uuid>& excludingID, const ModelContext& context) {
    if (environmentIDs.empty()) return problemOf(VariableValidationError::noEnvironmentsSelected());
    if (!project) return std::nullopt;
    if (const auto fault = keyFault(key); fault && entersProject)
        return InspectorKeyProblem{QString::fromStdString(InvalidKeyError(key, *fault).what()), std::nullopt, std::nullopt};
    try {
        if (auto duplicate = VariableViewModel::duplicateKeyError(key, environmentIDs, *project, excludingID, context))
            return problemOf(*duplicate);
    } catch (const std::exception& error) {
        // The check could not look: refuse rather than let a duplicate through.
        return InspectorKeyProblem{QString::fromStdString(error.what()), std::nullopt, std::nullopt};
    }
    return std::nullopt;
}

} // namespace tolvo::app
