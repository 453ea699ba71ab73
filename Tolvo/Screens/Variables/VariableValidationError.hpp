#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TolvoCore/Common/LocalizedError.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo::app {

// Why a variable may not be stored: its key is empty, it applies to no environment, or another
// variable of the same project already holds the key in one of the chosen environments. The
// duplicate cases name the environments of the clash and the variable that holds the key, so an
// editor can offer to open it. A plain value, thrown as an exception by VariableViewModel.
class VariableValidationError : public LocalizedError {
public:
    enum class Case { duplicateInEnvironment, duplicateAcrossEnvironments, emptyKey, noEnvironmentsSelected };

    static VariableValidationError duplicateInEnvironment(std::string environmentName, Uuid existingVariableID);
    // `conflictingEnvironments` in the order given (it may hold any number of names, none included).
    static VariableValidationError duplicateAcrossEnvironments(std::vector<std::string> conflictingEnvironments,
                                                               Uuid existingVariableID);
    static VariableValidationError emptyKey();
    static VariableValidationError noEnvironmentsSelected();

    Case errorCase() const { return case_; }
    // errorDescription() and recoverySuggestion() come from LocalizedError: the message, and for the
    // duplicate cases only, the advice line.

    // The variable that already holds the key; only for the duplicate cases.
    const std::optional<Uuid>& existingVariableID() const { return existingVariableID_; }
    // The one environment of duplicateInEnvironment; empty otherwise.
    const std::string& environmentName() const { return environmentName_; }
    // The environments of duplicateAcrossEnvironments; empty otherwise.
    const std::vector<std::string>& conflictingEnvironments() const { return conflictingEnvironments_; }

    // The message of each case, built from its payload (names inserted as stored, never quoted).
    static std::string description(Case errorCase, const std::string& environmentName = {},
                                   const std::vector<std::string>& conflictingEnvironments = {});

    friend bool operator==(const VariableValidationError& a, const VariableValidationError& b) {
        return a.case_ == b.case_ && a.existingVariableID_ == b.existingVariableID_ && a.environmentName_ == b.environmentName_ &&
               a.conflictingEnvironments_ == b.conflictingEnvironments_;
    }

private:
    VariableValidationError(Case errorCase, std::string environmentName, std::vector<std::string> conflictingEnvironments,
                            std::optional<Uuid> existingVariableID);

    Case case_;
    std::string environmentName_;
    std::vector<std::string> conflictingEnvironments_;
    std::optional<Uuid> existingVariableID_;
};

} // namespace tolvo::app
