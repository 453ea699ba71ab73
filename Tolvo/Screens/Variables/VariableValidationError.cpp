#include "Tolvo/Screens/Variables/VariableValidationError.hpp"

#include "Tolvo/Screens/Variables/VariableText.hpp"

namespace tolvo::app {

namespace {
std::optional<std::string> suggestionFor(VariableValidationError::Case errorCase) {
    switch (errorCase) {
    case VariableValidationError::Case::duplicateInEnvironment:
    case VariableValidationError::Case::duplicateAcrossEnvironments:
        return std::string(variableText::duplicateRecoverySuggestion);
    case VariableValidationError::Case::emptyKey:
    case VariableValidationError::Case::noEnvironmentsSelected: break;
    }
    return std::nullopt;
}
} // namespace

VariableValidationError::VariableValidationError(Case errorCase, std::string environmentName,
                                                 std::vector<std::string> conflictingEnvironments,
                                                 std::optional<Uuid> existingVariableID)
    : LocalizedError(description(errorCase, environmentName, conflictingEnvironments), suggestionFor(errorCase)),
      case_(errorCase), environmentName_(std::move(environmentName)),
      conflictingEnvironments_(std::move(conflictingEnvironments)), existingVariableID_(existingVariableID) {}

VariableValidationError VariableValidationError::duplicateInEnvironment(std::string environmentName, Uuid existingVariableID) {
    return {Case::duplicateInEnvironment, std::move(environmentName), {}, existingVariableID};
}

VariableValidationError VariableValidationError::duplicateAcrossEnvironments(std::vector<std::string> conflictingEnvironments,
                                                                             Uuid existingVariableID) {
    return {Case::duplicateAcrossEnvironments, {}, std::move(conflictingEnvironments), existingVariableID};
}

VariableValidationError VariableValidationError::emptyKey() { return {Case::emptyKey, {}, {}, std::nullopt}; }

VariableValidationError VariableValidationError::noEnvironmentsSelected() {
    return {Case::noEnvironmentsSelected, {}, {}, std::nullopt};
}

std::string VariableValidationError::description(Case errorCase, const std::string& environmentName,
                                                 const std::vector<std::string>& conflictingEnvironments) {
    switch (errorCase) {
    case Case::duplicateInEnvironment:
        return std::string(variableText::duplicateInEnvironmentPrefix) + environmentName +
               std::string(variableText::duplicateInEnvironmentSuffix);
    case Case::duplicateAcrossEnvironments: {
        std::string text(variableText::duplicateAcrossEnvironmentsPrefix);
        for (std::size_t i = 0; i < conflictingEnvironments.size(); ++i) {
            if (i > 0) text += variableText::environmentListSeparator;
            text += conflictingEnvironments[i];
        }
        return text;
    }
    case Case::emptyKey: return std::string(variableText::emptyKey);
    case Case::noEnvironmentsSelected: return std::string(variableText::noEnvironmentsSelected);
    }
    return {};
}

} // namespace tolvo::app
