/*
 * Implements link_project, which records a global link from a folder to a project through the
 * shared LinkService. The link can name a default environment. It checks only that the project
 * exists. The folder is then normalized and recorded, and the reply names the folder and shows
 * example command lines built from the default environment or fixed fallbacks.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/LinkService.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"
#include "tolvomcp/ToolMessages.hpp"
#include "tolvomcp/Tools/ToolText.hpp"

namespace tolvo::server {

namespace {

namespace texts {
constexpr std::string_view nextSteps = "Now the CLI can use:";
// Environments written into the example commands when no default_env was passed; they are only
// printed.
constexpr std::string_view exportFallback = "prod";
constexpr std::string_view listFallback = "dev";

std::string linked(std::string_view folderName, std::string_view project) {
    return "Linked '" + std::string(folderName) + "' -> '" + std::string(project) + "' (global)";
}
std::string defaultEnvironment(std::string_view environment) { return "Default environment: " + std::string(environment); }
std::string exportCommand(std::string_view environment) {
    return "  tolvo export " + std::string(environment) + "  # Export to .env";
}
std::string listCommand(std::string_view environment) { return "  tolvo var list --env " + std::string(environment); }
} // namespace texts

} // namespace

ToolResult tools::linkProject(DataStore& store, const ToolArguments& arguments) {
    namespace fs = std::filesystem;
    const std::string projectName = requireString(arguments, "project");
    const std::optional<std::string> directory = optionalString(arguments, "directory");
    const std::optional<std::string> defaultEnvironment = optionalString(arguments, "default_env");

    // The project must exist before any link is recorded; an unknown project returns the shared
    // not-found failure.
    if (!store.getProject(projectName)) return ToolResult::failure(messages::projectNotFound(projectName));

    // The path is recorded absolute and lexically normal, so the command-line tool finds it whatever
    // way it was written; the reply names the folder that was recorded.
    const fs::path folder = LinkService::normalizedPath(directory ? fs::path(*directory) : fs::current_path());
    LinkService::shared().addGlobalLink(folder, projectName, defaultEnvironment);

    // A path without a filename part falls back to the whole path; a recorded "/work/app" is shown
    // as "app".
    const std::string folderName = folder.has_filename() ? folder.filename().string() : folder.string();
    std::vector<std::string> lines{texts::linked(folderName, projectName)};
    if (defaultEnvironment) lines.push_back(texts::defaultEnvironment(*defaultEnvironment));
    lines.emplace_back();
    lines.emplace_back(texts::nextSteps);
    // Each example uses the default environment when one was given, otherwise its own fallback.
    lines.push_back(texts::exportCommand(defaultEnvironment.value_or(std::string(texts::exportFallback))));
    lines.push_back(texts::listCommand(defaultEnvironment.value_or(std::string(texts::listFallback))));
    return ToolResult::success(joinLines(lines));
}

} // namespace tolvo::server
