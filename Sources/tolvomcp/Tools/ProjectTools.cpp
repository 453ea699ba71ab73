#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/ToolMessages.hpp"

namespace tolvo::server {

ToolResult TolvoMCPServer::handleListProjects() { return ToolResult::failure(messages::toolNotAvailableYet("list_projects")); }

ToolResult TolvoMCPServer::handleGetProject(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("get_project")); }

ToolResult TolvoMCPServer::handleCreateProject(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("create_project")); }

ToolResult TolvoMCPServer::handleDeleteProject(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("delete_project")); }

} // namespace tolvo::server
