#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "MCP/Server.hpp"
#include "tolvomcp/Resources/ResourceDataSource.hpp"
#include "tolvomcp/ToolArguments.hpp"
#include "tolvomcp/ToolDefinition.hpp"
#include "tolvomcp/ToolResult.hpp"

namespace tolvo::server {

// The tolvo-mcp program: its identity, its four request handlers, the tool table and the tool
// handlers. Only static members; the server keeps no state between requests.
class TolvoMCPServer {
public:
    TolvoMCPServer() = delete;

    static constexpr std::string_view name = "tolvo";
    static constexpr std::string_view version = "1.0.0";
    static const std::string_view instructions;

    // Tools and resources, neither changing at run time; nothing else is announced.
    static nlohmann::json capabilities();

    // Serves standard input and output until end of input; returns the process's exit status.
    static int main();

    // A server with the identity above and, in this order, "tools/list", "tools/call",
    // "resources/list" and "resources/read" registered; the resources read `resources`.
    static mcp::Server makeServer(std::shared_ptr<ResourceDataSource> resources);
    static void registerTools(mcp::Server& server);
    static void registerResources(mcp::Server& server, std::shared_ptr<ResourceDataSource> resources);

    // The 14 tools in table order; built once, on first use.
    static const std::vector<ToolDefinition>& allTools();

    // Runs the tool named exactly `name` (letter case significant) with the call's arguments and
    // returns its result unchanged; an unknown name answers "Unknown tool: <name>" as an error.
    // Whatever the handler throws passes through.
    static ToolResult handleToolCall(std::string_view name, const ToolArguments& arguments);

    // Tool handlers, one per tool (see allTools()).
    static ToolResult handleListProjects();
    static ToolResult handleGetProject(const ToolArguments& arguments);
    static ToolResult handleCreateProject(const ToolArguments& arguments);
    static ToolResult handleDeleteProject(const ToolArguments& arguments);
    static ToolResult handleListEnvironments(const ToolArguments& arguments);
    static ToolResult handleCreateEnvironment(const ToolArguments& arguments);
    static ToolResult handleDeleteEnvironment(const ToolArguments& arguments);
    static ToolResult handleListVariables(const ToolArguments& arguments);
    static ToolResult handleGetVariable(const ToolArguments& arguments);
    static ToolResult handleSetVariable(const ToolArguments& arguments);
    static ToolResult handleDeleteVariable(const ToolArguments& arguments);
    static ToolResult handleExportEnv(const ToolArguments& arguments);
    static ToolResult handleImportEnv(const ToolArguments& arguments);
    static ToolResult handleLinkProject(const ToolArguments& arguments);
};

} // namespace tolvo::server
