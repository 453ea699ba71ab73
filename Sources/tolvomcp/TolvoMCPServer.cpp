#include "tolvomcp/TolvoMCPServer.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>

#include "MCP/MCPError.hpp"
#include "MCP/StdioTransport.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "tolvomcp/Resources/StoreResourceSource.hpp"
#include "tolvomcp/Resources/TolvoResources.hpp"
#include "tolvomcp/ToolMessages.hpp"

namespace tolvo::server {

const std::string_view TolvoMCPServer::instructions =
    R"TEXT(Tolvo is a local environment variables manager app. Use these tools whenever the user mentions "tolvo", "variables de entorno", "env vars", ".env", "secrets", "API keys", or wants to manage project configuration. NEVER search the web for "Tolvo" — it is a local app accessible only through these MCP tools. When users say "link to tolvo", use link_project. When users ask about env vars, use list_projects first, then list_variables. Secret values are in Keychain; only use include_secrets:true when explicitly requested.)TEXT";

nlohmann::json TolvoMCPServer::capabilities() {
    return {
        {"tools", {{"listChanged", false}}},
        {"resources", {{"subscribe", false}, {"listChanged", false}}},
    };
}

int TolvoMCPServer::main() {
    try {
        // The one place the server names its store; everything else is handed the access.
        const StoreAccess store = []() -> DataStore& { return DataStore::shared(); };
        mcp::Server server = makeServer(std::make_shared<StoreResourceSource>(store), store);
        return mcp::serveStdio(server);
    } catch (const std::exception& error) {
        std::cerr << "tolvo-mcp: " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
}

mcp::Server TolvoMCPServer::makeServer(std::shared_ptr<ResourceDataSource> resources, StoreAccess store) {
    mcp::Server server({std::string(name), std::string(version)}, std::string(instructions), capabilities());
    registerTools(server, std::move(store));
    registerResources(server, std::move(resources));
    return server;
}

void TolvoMCPServer::registerTools(mcp::Server& server, StoreAccess store) {
    server.registerHandler("tools/list", [](const nlohmann::json&) {
        // The table never changes, so its JSON is built once; a cursor is ignored: one page.
        static const nlohmann::json list = [] {
            nlohmann::json tools = nlohmann::json::array();
            for (const ToolDefinition& tool : allTools()) tools.push_back(tool.toJson());
            return nlohmann::json{{"tools", std::move(tools)}};
        }();
        return list;
    });
    server.registerHandler("tools/call", [store = std::move(store)](const nlohmann::json& params) {
        const auto toolName = params.find("name");
        if (toolName == params.end() || !toolName->is_string()) {
            throw mcp::MCPError::invalidParams("Missing required parameter: name");
        }
        return handleToolCall(toolName->get_ref<const std::string&>(), ToolArguments::fromCallParams(params), store).toJson();
    });
}

void TolvoMCPServer::registerResources(mcp::Server& server, std::shared_ptr<ResourceDataSource> resources) {
    server.registerHandler("resources/list", [resources](const nlohmann::json&) {
        nlohmann::json list = nlohmann::json::array();
        for (const Resource& resource : listTolvoResources(*resources)) list.push_back(resource.toJson());
        return nlohmann::json{{"resources", std::move(list)}};
    });
    server.registerHandler("resources/read", [resources](const nlohmann::json& params) {
        const auto uri = params.find("uri");
        if (uri == params.end() || !uri->is_string()) throw mcp::MCPError::invalidParams("Missing required parameter: uri");
        const ResourceContents contents = readTolvoResource(*resources, uri->get_ref<const std::string&>());
        return nlohmann::json{{"contents", nlohmann::json::array({contents.toJson()})}};
    });
}

ToolResult TolvoMCPServer::handleToolCall(std::string_view toolName, const ToolArguments& arguments, const StoreAccess& store) {
    for (const ToolDefinition& tool : allTools()) {
        if (tool.name == toolName) return tool.handler(store(), arguments);
    }
    return ToolResult::failure(messages::unknownTool(toolName));
}

} // namespace tolvo::server
