#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/ToolMessages.hpp"

namespace tolvo::server {

ToolResult TolvoMCPServer::handleLinkProject(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("link_project")); }

} // namespace tolvo::server
