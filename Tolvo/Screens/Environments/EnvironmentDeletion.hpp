#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class EnvironmentGroup;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The variables an environment's deletion touches: every variable of the project, whether it is
// linked to the project or only names it by its identifier text, whose environment set includes the
// environment (as the set's text or as the parsed set, so a set written in another letter case
// counts too). Each appears once, linked variables first.
std::vector<std::shared_ptr<Variable>> variablesOfEnvironment(ModelContext& context, const Project& project,
                                                              const EnvironmentGroup& environment);

struct EnvironmentDeletionResult {
    bool deleted = false;
    // Why the save failed (the context was rolled back); empty otherwise.
    QString error;
    // Secret variables the deletion removed: their values may go now that the deletion is saved
    // (removeSecretsInBackground).
    std::vector<Uuid> deletedSecrets;
    int variablesDeleted = 0;
    int variablesKept = 0;
};

// Deletes the environment the one way the editor and the list share: each of its variables loses the
// environment and is deleted when none is left, then the environment goes, and everything is saved
// in one transaction. On failure the context is rolled back (nothing changes) and the error is
// returned. An environment already gone (deleted by another program meanwhile) is left alone.
EnvironmentDeletionResult deleteEnvironment(ModelContext& context, const std::shared_ptr<Project>& project,
                                            const std::shared_ptr<EnvironmentGroup>& environment);

} // namespace tolvo::app
