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

struct EnvironmentDeletionResult {
    bool deleted = false;
    // Why the save failed (the context was rolled back); empty otherwise.
    QString error;
    // Secret variables the deletion removed: their values may go now that the deletion is saved
    // (removeSecretsInBackground).
    std::vector<Uuid> deletedSecrets;
};

// Deletes the environment the one way the editor, the list and tolvo-mcp share (the store's
// recordDeletion): each of its variables loses the environment and is deleted when none is left, then
// the environment goes, and everything is saved in one transaction. On failure the context is rolled back (nothing changes) and
// the error is returned. An environment already gone (deleted by another program meanwhile) is left alone.
EnvironmentDeletionResult deleteEnvironment(ModelContext& context, const std::shared_ptr<Project>& project,
                                            const std::shared_ptr<EnvironmentGroup>& environment);

} // namespace tolvo::app
