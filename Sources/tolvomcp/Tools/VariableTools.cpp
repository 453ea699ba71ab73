#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/ToolMessages.hpp"

namespace tolvo::server {

ToolResult TolvoMCPServer::handleListVariables(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("list_variables")); }

ToolResult TolvoMCPServer::handleGetVariable(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("get_variable")); }

ToolResult TolvoMCPServer::handleSetVariable(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("set_variable")); }

ToolResult TolvoMCPServer::handleDeleteVariable(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("delete_variable")); }

} // namespace tolvo::server
