#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
class Variable;

// How a record leaves the store, the same in every program (tolvo-mcp's DataStore and the
// application's screens), over whichever context holds it:
//
// - the store's write lock is taken first and other programs' commits merged, so the secrets
//   collected are those of the record as it is now (a secret variable that tolvo-mcp just added to
//   a project being deleted is counted too);
// - the record, with whatever the schema deletes along with it, is deleted and saved at once;
// - a failed save rolls the whole context back and rethrows, so no half-done deletion waits for a
//   later save and the record is back as it was;
// - the result names the secret values the deletion left without a record. The caller removes them
//   (removeSecrets) only after the deletion returned, so a failure can leave an orphan value but never
//   a record without its value. Removing them blocks (keyring, secrets file): the application does it
//   off the GUI thread.
//
// A record that is not in `context` any more (deleted here or by another program, or never inserted)
// is left alone: nullopt, nothing saved.
namespace recordDeletion {

// The project with its environments and variables.
std::optional<std::vector<Uuid>> deleteProject(ModelContext& context, Project& project);
// The variables an environment's deletion touches: every variable of the project, whether it is
// linked to the project or only names it by its identifier text, whose environment set includes the
// environment. Each appears once, linked variables first.
std::vector<std::shared_ptr<Variable>> variablesOfEnvironment(ModelContext& context, const Project& project,
                                                              const EnvironmentGroup& environment);
// The environment. Its variables (variablesOfEnvironment) shared with other environments are
// narrowed; those that applied only to it are deleted.
std::optional<std::vector<Uuid>> deleteEnvironment(ModelContext& context, EnvironmentGroup& environment, Project& project);
// The variable, from every environment.
std::optional<std::vector<Uuid>> deleteVariable(ModelContext& context, Variable& variable);

// Removes each value from the keychain service. A value that cannot be removed stays behind as an
// orphan, which no record refers to: nothing is reported.
void removeSecrets(KeychainService& keychain, const std::vector<Uuid>& ids) noexcept;

} // namespace recordDeletion
} // namespace tolvo
