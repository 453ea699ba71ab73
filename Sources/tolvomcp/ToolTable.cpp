#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"

namespace tolvo::server {

const std::vector<ToolDefinition>& TolvoMCPServer::allTools() {
    // The order is the order of "tools/list" and of the dispatcher's name comparisons. A new tool is
    // one row here and its handler in Tools/ (declared in Tools/ToolHandlers.hpp).
    static const std::vector<ToolDefinition> tools = {
        {"list_projects",
         "List all projects stored in the Tolvo environment variables manager. Each project contains environments (dev, staging, "
         "prod) with their variables and secrets.",
         {},
         tools::listProjects},
        {"get_project",
         "Get details of a specific project including its environments",
         {
             {"name", ToolParameter::Kind::text, "Project name", true},
         },
         tools::getProject},
        {"create_project",
         "Create a new project with optional icon. Auto-creates 3 default environments (development, preview, production).",
         {
             {"name", ToolParameter::Kind::text, "Project name", true},
             {"icon", ToolParameter::Kind::text, "SF Symbol icon name (default: folder.fill)", false},
         },
         tools::createProject},
        {"delete_project",
         "Delete a project and all its environments and variables",
         {
             {"name", ToolParameter::Kind::text, "Project name", true},
         },
         tools::deleteProject},
        {"list_environments",
         "List all environments in a project",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
         },
         tools::listEnvironments},
        {"create_environment",
         "Create a new environment in a project with optional icon (auto-suggested from name if not provided)",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"name", ToolParameter::Kind::text, "Environment name", true},
             {"icon", ToolParameter::Kind::text, "SF Symbol icon name (auto-suggested from name if not provided)", false},
         },
         tools::createEnvironment},
        {"delete_environment",
         "Delete an environment from a project. Updates shared variables; deletes orphaned ones.",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"name", ToolParameter::Kind::text, "Environment name", true},
         },
         tools::deleteEnvironment},
        {"list_variables",
         "List variables in an environment. Secret values are masked unless include_secrets is true.",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"environment", ToolParameter::Kind::text, "Environment name", true},
             {"filter", ToolParameter::Kind::text, "Optional filter to match against variable keys", false},
             {"include_secrets", ToolParameter::Kind::flag, "Include actual secret values (default: false)", false},
         },
         tools::listVariables},
        {"get_variable",
         "Get a specific variable with its full value, including secrets",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"environment", ToolParameter::Kind::text, "Environment name", true},
             {"key", ToolParameter::Kind::text, "Variable key", true},
         },
         tools::getVariable},
        {"set_variable",
         "Create or update a variable in an environment",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"environment", ToolParameter::Kind::text, "Environment name", true},
             {"key", ToolParameter::Kind::text, "Variable key", true},
             {"value", ToolParameter::Kind::text, "Variable value", true},
             {"secret", ToolParameter::Kind::flag, "Store as secret in Keychain (default: false)", false},
             {"notes", ToolParameter::Kind::text, "Optional notes for the variable", false},
         },
         tools::setVariable},
        {"delete_variable",
         "Delete a variable from an environment",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"environment", ToolParameter::Kind::text, "Environment name", true},
             {"key", ToolParameter::Kind::text, "Variable key", true},
         },
         tools::deleteVariable},
        {"export_env",
         "Export variables from an environment in .env, JSON, YAML, or xcconfig format",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"environment", ToolParameter::Kind::text, "Environment name", true},
             {"format",
              ToolParameter::Kind::text,
              "Export format: env, json, yaml, or xcconfig (default: env)",
              false,
              {"env", "json", "yaml", "xcconfig"}},
             {"include_secrets", ToolParameter::Kind::flag, "Include secret values (default: false)", false},
         },
         tools::exportEnv},
        {"import_env",
         "Import variables from .env/JSON/YAML content into an environment. Returns conflict info if variables already exist.",
         {
             {"project", ToolParameter::Kind::text, "Project name", true},
             {"environment", ToolParameter::Kind::text, "Environment name", true},
             {"content", ToolParameter::Kind::text, "Content to import (.env, JSON, or YAML format)", true},
             {"overwrite", ToolParameter::Kind::flag, "Overwrite existing variables with same key (default: false)", false},
         },
         tools::importEnv},
        {"link_project",
         "Link the current working directory (or a specific path) to a Tolvo project. This allows quick access to the project's "
         "environment variables from this directory. Use when users say 'link to tolvo' or 'connect project to tolvo'.",
         {
             {"project", ToolParameter::Kind::text, "Project name to link", true},
             {"directory", ToolParameter::Kind::text, "Directory path (default: current directory)", false},
             {"default_env", ToolParameter::Kind::text, "Default environment for exports", false},
         },
         tools::linkProject},
    };
    return tools;
}

} // namespace tolvo::server
