#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "MCP/Server.hpp"
#include "tolvomcp/Resources/ResourceDataSource.hpp"
#include "tolvomcp/StoreAccess.hpp"
#include "tolvomcp/ToolArguments.hpp"
#include "tolvomcp/ToolDefinition.hpp"
#include "tolvomcp/ToolResult.hpp"

namespace tolvo::server {

// The tolvo-mcp program: its identity, its four request handlers and the tool table. Only static
// members; the server keeps no state between requests. The tools themselves are functions of the
// store they work on (Tools/ToolHandlers.hpp).
class TolvoMCPServer {
public:
    TolvoMCPServer() = delete;

    static constexpr std::string_view name = "tolvo";
    static constexpr std::string_view version = "1.0.0";
    static const std::string_view instructions;

    // Tools and resources, neither changing at run time; nothing else is announced.
    static nlohmann::json capabilities();

    // Serves standard input and output until end of input over the process's store
    // (DataStore::shared()); returns the process's exit status.
    static int main();

    // A server with the identity above and, in this order, "tools/list", "tools/call",
    // "resources/list" and "resources/read" registered; the tools work on the store `store` gives,
    // the resources read `resources`.
    static mcp::Server makeServer(std::shared_ptr<ResourceDataSource> resources, StoreAccess store);
    static void registerTools(mcp::Server& server, StoreAccess store);
    static void registerResources(mcp::Server& server, std::shared_ptr<ResourceDataSource> resources);

    // The 14 tools in table order; built once, on first use.
    static const std::vector<ToolDefinition>& allTools();

    // Runs the tool named exactly `name` (letter case significant) with the call's arguments on the
    // store `store` gives and returns its result unchanged; an unknown name answers "Unknown tool:
    // <name>" as an error without asking for the store. Whatever the handler throws passes through.
    static ToolResult handleToolCall(std::string_view name, const ToolArguments& arguments, const StoreAccess& store);
};

} // namespace tolvo::server
