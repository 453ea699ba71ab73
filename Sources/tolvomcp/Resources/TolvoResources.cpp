#include "tolvomcp/Resources/TolvoResources.hpp"

#include "MCP/MCPError.hpp"

namespace tolvo::server {

namespace {

namespace texts {
constexpr std::string_view scheme = "tolvo://";
constexpr std::string_view projectsUri = "tolvo://projects";
constexpr std::string_view projectUriPrefix = "tolvo://project/";
constexpr std::string_view mimeType = "text/plain";
constexpr std::string_view projectsName = "All Projects";
constexpr std::string_view projectsDescription = "List of all Tolvo projects";
constexpr std::string_view projectsHeader = "# Tolvo Projects";
constexpr std::string_view maskedValue = "[SECRET]";
constexpr std::string_view secretSuffix = " [secret]";

std::string environmentsUri(std::string_view project) {
    return std::string(projectUriPrefix) + std::string(project) + "/environments";
}
std::string variablesUri(std::string_view project, std::string_view environment) {
    return std::string(projectUriPrefix) + std::string(project) + "/" + std::string(environment) + "/variables";
}
std::string environmentsName(std::string_view project) { return std::string(project) + " - Environments"; }
std::string environmentsDescription(std::string_view project) { return "Environments in " + std::string(project); }
std::string variablesName(std::string_view project, std::string_view environment) {
    return std::string(project) + "/" + std::string(environment) + " - Variables";
}
std::string variablesDescription(std::string_view project, std::string_view environment) {
    return "Variables in " + std::string(project) + "/" + std::string(environment);
}
std::string environmentsHeader(std::string_view project) { return "# Environments in " + std::string(project); }
std::string variablesHeader(std::string_view project, std::string_view environment) {
    return "# Variables in " + std::string(project) + "/" + std::string(environment);
}
std::string projectLine(const ResourceDataSource::ProjectSummary& project) {
    return "- " + project.name + " (" + std::to_string(project.environmentNames.size()) + " environments, " +
           std::to_string(project.variableCount) + " variables)";
}
std::string environmentLine(const ResourceDataSource::EnvironmentSummary& environment) {
    return "- " + environment.name + " (" + std::to_string(environment.variableCount) + " variables)";
}
std::string variableLine(const ResourceDataSource::VariableEntry& variable) {
    if (variable.isSecret) return "- " + variable.key + "=" + std::string(maskedValue) + std::string(secretSuffix);
    return "- " + variable.key + "=" + variable.value;
}
std::string unknownUri(std::string_view uri) { return "Unknown resource URI: " + std::string(uri); }
std::string invalidUri(std::string_view uri) { return "Invalid resource URI: " + std::string(uri); }
std::string projectNotFound(std::string_view project) { return "Project '" + std::string(project) + "' not found"; }
std::string environmentNotFound(std::string_view environment, std::string_view project) {
    return "Environment '" + std::string(environment) + "' not found in '" + std::string(project) + "'";
}
} // namespace texts

// The header, an empty line, then one line per entry, joined with single line feeds.
std::string document(std::string header, const std::vector<std::string>& entries) {
    std::string text = std::move(header);
    text += '\n';
    for (const std::string& entry : entries) {
        text += '\n';
        text += entry;
    }
    return text;
}

// Splits at every "/", keeping empty parts.
std::vector<std::string> pathParts(std::string_view path) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        path.remove_prefix(slash + 1);
    }
}

ResourceContents readProjectsList(ResourceDataSource& source) {
    std::vector<std::string> lines;
    for (const auto& project : source.listProjects()) lines.push_back(texts::projectLine(project));
    return {std::string(texts::projectsUri), document(std::string(texts::projectsHeader), lines)};
}

ResourceContents readEnvironmentsList(ResourceDataSource& source, const std::string& projectName) {
    const auto environments = source.environments(projectName);
    if (!environments) throw mcp::MCPError::invalidParams(texts::projectNotFound(projectName));
    std::vector<std::string> lines;
    for (const auto& environment : *environments) lines.push_back(texts::environmentLine(environment));
    return {texts::environmentsUri(projectName), document(texts::environmentsHeader(projectName), lines)};
}

ResourceContents readVariablesList(ResourceDataSource& source, const std::string& projectName,
                                   const std::string& environmentName) {
    using Outcome = ResourceDataSource::VariableListing::Outcome;
    const auto listing = source.variables(projectName, environmentName);
    if (listing.outcome == Outcome::projectNotFound) throw mcp::MCPError::invalidParams(texts::projectNotFound(projectName));
    if (listing.outcome == Outcome::environmentNotFound) {
        throw mcp::MCPError::invalidParams(texts::environmentNotFound(environmentName, projectName));
    }
    std::vector<std::string> lines;
    for (const auto& variable : listing.variables) lines.push_back(texts::variableLine(variable));
    return {texts::variablesUri(projectName, environmentName),
            document(texts::variablesHeader(projectName, environmentName), lines)};
}

} // namespace

nlohmann::json Resource::toJson() const {
    return {{"uri", uri}, {"name", name}, {"description", description}, {"mimeType", mimeType}};
}

nlohmann::json ResourceContents::toJson() const { return {{"uri", uri}, {"text", text}}; }

std::vector<Resource> listTolvoResources(ResourceDataSource& source) {
    const auto projects = source.listProjects();
    std::vector<Resource> resources;
    resources.push_back({std::string(texts::projectsUri), std::string(texts::projectsName),
                         std::string(texts::projectsDescription), std::string(texts::mimeType)});
    for (const auto& project : projects) {
        resources.push_back({texts::environmentsUri(project.name), texts::environmentsName(project.name),
                             texts::environmentsDescription(project.name), std::string(texts::mimeType)});
        for (const auto& environment : project.environmentNames) {
            resources.push_back({texts::variablesUri(project.name, environment), texts::variablesName(project.name, environment),
                                 texts::variablesDescription(project.name, environment), std::string(texts::mimeType)});
        }
    }
    return resources;
}

ResourceContents readTolvoResource(ResourceDataSource& source, std::string_view uri) {
    if (!uri.starts_with(texts::scheme)) throw mcp::MCPError::invalidParams(texts::unknownUri(uri));
    const auto parts = pathParts(uri.substr(texts::scheme.size()));
    if (parts[0] == "projects") return readProjectsList(source);
    if (parts[0] == "project") {
        // The environments form is tried first, so ".../environments/variables" lists environments.
        if (parts.size() >= 3 && parts[2] == "environments") return readEnvironmentsList(source, parts[1]);
        if (parts.size() >= 4 && parts[3] == "variables") return readVariablesList(source, parts[1], parts[2]);
        throw mcp::MCPError::invalidParams(texts::invalidUri(uri));
    }
    throw mcp::MCPError::invalidParams(texts::unknownUri(uri));
}

} // namespace tolvo::server
