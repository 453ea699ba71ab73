#pragma once

#include <string>
#include <string_view>

namespace tolvo::server::messages {

// Texts the dispatcher and several tool handlers answer with; names are echoed as the caller
// passed them.

inline std::string unknownTool(std::string_view name) { return "Unknown tool: " + std::string(name); }

inline std::string projectNotFound(std::string_view project) { return "Project '" + std::string(project) + "' not found."; }

inline std::string environmentNotFound(std::string_view environment, std::string_view project) {
    return "Environment '" + std::string(environment) + "' not found in '" + std::string(project) + "'.";
}

inline std::string variableNotFound(std::string_view key, std::string_view project, std::string_view environment) {
    return "Variable '" + std::string(key) + "' not found in '" + std::string(project) + "/" + std::string(environment) + "'.";
}

} // namespace tolvo::server::messages
