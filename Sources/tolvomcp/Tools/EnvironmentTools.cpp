/*
 * Handles the three environment tools, which list, create and delete the environments of one
 * project through the DataStore. Each handler reads its arguments and resolves the project by
 * name. If the project is missing, it returns the shared not-found failure before touching any
 * environment. Replies are built from the texts helpers below, and listings are joined as lines.
 * Names in replies are the ones the caller passed, not the stored spellings.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"
#include "tolvomcp/ToolMessages.hpp"
#include "tolvomcp/Tools/ToolText.hpp"

namespace tolvo::server {

namespace {

// The environment tools' own texts. Names are echoed as passed; counts keep their plural words.
namespace texts {

// Returned as a success, not a failure, when the project exists but has no environments yet.
std::string noEnvironments(const std::string& project) {
    return "No environments in '" + project + "'. Create one in the Tolvo app.";
}

std::string environmentsHeader(const std::string& project, std::size_t count) {
    return "Environments in '" + project + "' (" + std::to_string(count) + "):";
}

// The counts come from listEnvironments. For example, 5 variables of which 2 are secret gives "  -
// dev (5 variables, 2 secrets)", with the plural kept even for 1.
std::string environmentLine(const std::string& name, std::size_t variables, std::size_t secrets) {
    return "  - " + name + " (" + std::to_string(variables) + " variables, " + std::to_string(secrets) + " secrets)";
}

std::string created(const std::string& name, const std::string& project) {
    return "Created environment '" + name + "' in project '" + project + "'.";
}

// Unlike the variable tools' shared text, this one says "in project".
std::string notFound(const std::string& name, const std::string& project) {
    return "Environment '" + name + "' not found in project '" + project + "'.";
}

std::string deleted(const std::string& name, const std::string& project) {
    return "Deleted environment '" + name + "' from project '" + project + "'.";
}

} // namespace texts

} // namespace

ToolResult tools::listEnvironments(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");

    const auto project = store.getProject(projectName);
    if (!project) return ToolResult::failure(messages::projectNotFound(projectName));

    const auto environments = store.listEnvironments(*project);
    if (environments.empty()) return ToolResult::success(texts::noEnvironments(projectName));

    // The header counts every environment the store lists; one line per environment follows in
    // that same order.
    std::vector<std::string> lines{texts::environmentsHeader(projectName, environments.size())};
    for (const auto& environment : environments) {
        // The project is asked per environment id, so each line counts only that environment's
        // variables, not the whole project's.
        const auto variables = project->variables(environment->id());
        // count_if returns a signed difference, hence the cast to size_t when the line is built.
        const auto secrets = std::count_if(variables.begin(), variables.end(), [](const auto& v) { return v->isSecret(); });
        lines.push_back(texts::environmentLine(environment->name(), variables.size(), static_cast<std::size_t>(secrets)));
    }
    return ToolResult::success(joinLines(lines));
}

ToolResult tools::createEnvironment(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string name = requireString(arguments, "name");
    std::optional<std::string> icon = optionalString(arguments, "icon");
    // The name is checked before the project is looked up, so a refused name is reported even when
    // the project does not exist either.
    if (const auto refused = nameError(NameKind::environment, name)) return ToolResult::failure(refused->what());

    const auto project = store.getProject(projectName);
    if (!project) return ToolResult::failure(messages::projectNotFound(projectName));

    // An icon given as text is kept even when empty; only a missing one is suggested.
    if (!icon) icon = EnvironmentGroup::suggestIcons(name).front();
    // The icon is moved out of the optional, which is not read again.
    store.createEnvironment(name, std::move(*icon), *project);
    return ToolResult::success(texts::created(name, projectName));
}

ToolResult tools::deleteEnvironment(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string name = requireString(arguments, "name");

    const auto project = store.getProject(projectName);
    if (!project) return ToolResult::failure(messages::projectNotFound(projectName));

    // Names may repeat; the first in the project's order is the one deleted.
    std::shared_ptr<EnvironmentGroup> found;
    for (const auto& environment : store.listEnvironments(*project)) {
        // sameEnvironmentName decides the match, so the passed name need not equal the stored one
        // byte for byte. The break keeps the first match in the store's order.
        if (sameEnvironmentName(environment->name(), name)) {
            found = environment;
            break;
        }
    }
    if (!found) return ToolResult::failure(texts::notFound(name, projectName));

    // Deletion is done only after a match was found; the reply still echoes the name as the caller
    // passed it.
    store.deleteEnvironment(*found, *project);
    return ToolResult::success(texts::deleted(name, projectName));
}

} // namespace tolvo::server
