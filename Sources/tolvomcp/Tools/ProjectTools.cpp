/*
 * Implements the four project tools: listing every project with counts, showing one project with
 * its environments, creating a project seeded with the default environments, and deleting a
 * project. Listing and showing count secrets among the project's variables with secretCount.
 * Creation checks the name first, then builds one environment per default with a suggested icon.
 * It lets the store refuse a duplicate name in the same save. Failures return ToolResult::failure
 * with the shared or local texts.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"
#include "tolvomcp/ToolMessages.hpp"
#include "tolvomcp/Tools/ToolText.hpp"

namespace tolvo::server {

namespace {

// The project tools' own texts; counts keep their plural words whatever the number.
namespace texts {

// Icon given to a new project when the caller passes none.
constexpr std::string_view defaultProjectIcon = "folder.fill";
constexpr std::string_view noProjects = "No projects found. Create one in the Tolvo app first.";

std::string projectsHeader(std::size_t count) { return "Projects (" + std::to_string(count) + "):"; }

std::string projectLine(const std::string& name, std::size_t environments, std::size_t variables, std::size_t secrets) {
    return "  - " + name + " (" + std::to_string(environments) + " environments, " + std::to_string(variables) + " variables, " +
           std::to_string(secrets) + " secrets)";
}

std::string environmentLine(const std::string& name, const std::string& icon, std::size_t variables) {
    return "  - " + name + " (" + icon + ") - " + std::to_string(variables) + " variables";
}

std::string alreadyExists(const std::string& name) { return "Project '" + name + "' already exists."; }

// Names are joined with ", ": environments "a" and "b" give "Created project 'x' with
// environments: a, b".
std::string created(const std::string& name, const std::vector<std::string>& environments) {
    std::string text = "Created project '" + name + "' with environments: ";
    for (std::size_t i = 0; i < environments.size(); ++i) {
        if (i > 0) text += ", ";
        text += environments[i];
    }
    return text;
}

std::string deleted(const std::string& name) { return "Deleted project '" + name + "' and all its environments and variables."; }

} // namespace texts

// Counts variables flagged secret; the cast turns count_if's signed result into a size.
std::size_t secretCount(const std::vector<std::shared_ptr<Variable>>& variables) {
    return static_cast<std::size_t>(
        std::count_if(variables.begin(), variables.end(), [](const auto& variable) { return variable->isSecret(); }));
}

} // namespace

ToolResult tools::listProjects(DataStore& store, const ToolArguments&) {
    const auto projects = store.listProjects();
    // An empty store is a success with a hint, not a failure.
    if (projects.empty()) return ToolResult::success(std::string(texts::noProjects));

    std::vector<std::string> lines{texts::projectsHeader(projects.size())};
    for (const auto& project : projects) {
        // Called with no environment id, so the variable and secret counts span the whole project.
        const auto variables = project->variables();
        // The environment count here comes from the project's groups, while getProject lists
        // environments through the store.
        lines.push_back(texts::projectLine(project->name(), project->groups().size(), variables.size(), secretCount(variables)));
    }
    return ToolResult::success(joinLines(lines));
}

ToolResult tools::getProject(DataStore& store, const ToolArguments& arguments) {
    const std::string name = requireString(arguments, "name");

    const auto project = store.getProject(name);
    if (!project) return ToolResult::failure(messages::projectNotFound(name));

    // Environments come from the store, variables from the project as a whole, so the totals above
    // the list cover every environment.
    const auto environments = store.listEnvironments(*project);
    const auto variables = project->variables();
    std::vector<std::string> lines{
        "Project: " + project->name(),
        "Icon: " + project->icon(),
        "Variables: " + std::to_string(variables.size()),
        "Secrets: " + std::to_string(secretCount(variables)),
        "",
        "Environments (" + std::to_string(environments.size()) + "):",
    };
    for (const auto& environment : environments) {
        // Each environment line counts only the variables tied to that environment's id.
        lines.push_back(
            texts::environmentLine(environment->name(), environment->icon(), project->variables(environment->id()).size()));
    }
    return ToolResult::success(joinLines(lines));
}

ToolResult tools::createProject(DataStore& store, const ToolArguments& arguments) {
    std::string name = requireString(arguments, "name");
    // A passed icon is used as given; only a missing one falls back to the default.
    std::string icon = optionalString(arguments, "icon").value_or(std::string(texts::defaultProjectIcon));
    // The name is checked before any environment is built or the store is asked.
    if (const auto refused = nameError(NameKind::project, name)) return ToolResult::failure(refused->what());

    std::vector<DataStore::NewEnvironment> environments;
    std::vector<std::string> environmentNames;
    // One NewEnvironment per default, each with the first icon suggested for its name. The names
    // are kept in the same order for the reply.
    for (const auto& usual : EnvironmentGroup::defaultEnvironments) {
        std::string environmentName(usual.name);
        std::string environmentIcon = EnvironmentGroup::suggestIcons(environmentName).front();
        environments.push_back({environmentName, std::move(environmentIcon)});
        environmentNames.push_back(std::move(environmentName));
    }
    // The project and its environments are saved together: a failure leaves neither behind, so
    // a retry with the same name is not refused as a duplicate of a half-made project. The name is
    // checked in the same write transaction, so a second program creating it at once is refused.
    if (!store.createProjectIfAbsent(name, std::move(icon), environments)) return ToolResult::failure(texts::alreadyExists(name));
    // The reply lists the default names built above, not names read back from the store.
    return ToolResult::success(texts::created(name, environmentNames));
}

ToolResult tools::deleteProject(DataStore& store, const ToolArguments& arguments) {
    const std::string name = requireString(arguments, "name");

    const auto project = store.getProject(name);
    if (!project) return ToolResult::failure(messages::projectNotFound(name));

    // The store deletes the project; the reply says its environments and variables went with it.
    store.deleteProject(*project);
    return ToolResult::success(texts::deleted(name));
}

} // namespace tolvo::server
