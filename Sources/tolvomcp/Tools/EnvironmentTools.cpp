#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/ToolMessages.hpp"

namespace tolvo::server {

ToolResult TolvoMCPServer::handleListEnvironments(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("list_environments")); }

ToolResult TolvoMCPServer::handleCreateEnvironment(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("create_environment")); }

ToolResult TolvoMCPServer::handleDeleteEnvironment(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("delete_environment")); }

} // namespace tolvo::server
