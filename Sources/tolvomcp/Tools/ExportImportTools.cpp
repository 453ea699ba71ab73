#include "tolvomcp/TolvoMCPServer.hpp"
#include "tolvomcp/ToolMessages.hpp"

namespace tolvo::server {

ToolResult TolvoMCPServer::handleExportEnv(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("export_env")); }

ToolResult TolvoMCPServer::handleImportEnv(const ToolArguments&) { return ToolResult::failure(messages::toolNotAvailableYet("import_env")); }

} // namespace tolvo::server
