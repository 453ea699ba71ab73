#pragma once

#include "tolvomcp/ToolArguments.hpp"
#include "tolvomcp/ToolResult.hpp"

namespace tolvo {
class DataStore;
}

// The tools' handlers, one per row of the tool table (ToolTable.cpp), each defined in the file of its
// family under Tools/. A handler reads its arguments before it asks the store anything.
namespace tolvo::server::tools {

// ProjectTools.cpp
ToolResult listProjects(DataStore& store, const ToolArguments& arguments);
ToolResult getProject(DataStore& store, const ToolArguments& arguments);
ToolResult createProject(DataStore& store, const ToolArguments& arguments);
ToolResult deleteProject(DataStore& store, const ToolArguments& arguments);

// EnvironmentTools.cpp
ToolResult listEnvironments(DataStore& store, const ToolArguments& arguments);
ToolResult createEnvironment(DataStore& store, const ToolArguments& arguments);
ToolResult deleteEnvironment(DataStore& store, const ToolArguments& arguments);

// VariableTools.cpp
ToolResult listVariables(DataStore& store, const ToolArguments& arguments);
ToolResult getVariable(DataStore& store, const ToolArguments& arguments);
ToolResult setVariable(DataStore& store, const ToolArguments& arguments);
ToolResult deleteVariable(DataStore& store, const ToolArguments& arguments);

// ExportImportTools.cpp
ToolResult exportEnv(DataStore& store, const ToolArguments& arguments);
ToolResult importEnv(DataStore& store, const ToolArguments& arguments);

// LinkTools.cpp
ToolResult linkProject(DataStore& store, const ToolArguments& arguments);

} // namespace tolvo::server::tools
