#include "FuzzTargets.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "MCP/MCPError.hpp"
#include "MCP/Server.hpp"
#include "tolvomcp/Resources/ResourceDataSource.hpp"
#include "tolvomcp/TolvoMCPServer.hpp"

namespace tolvo::fuzz {

namespace {

using nlohmann::json;

// A small fixed store behind the real resource handlers, so that resource URIs are parsed and
// answered without touching files.
class FixedResources final : public server::ResourceDataSource {
public:
    std::vector<ProjectSummary> listProjects() override { return {{"Web", {"development", "production"}, 2}}; }
    std::optional<std::vector<EnvironmentSummary>> environments(const std::string& project) override {
        if (project != "Web") return std::nullopt;
        return std::vector<EnvironmentSummary>{{"development", 2}, {"production", 1}};
    }
    VariableListing variables(const std::string& project, const std::string& environment) override {
        if (project != "Web") return {VariableListing::Outcome::projectNotFound, {}};
        if (environment != "development" && environment != "production")
            return {VariableListing::Outcome::environmentNotFound, {}};
        return {VariableListing::Outcome::found, {{"API_URL", "https://x", false}, {"TOKEN", "[SECURED]", true}}};
    }
};

mcp::Server& server() {
    static mcp::Server instance = [] {
        mcp::Server s({std::string(server::TolvoMCPServer::name), std::string(server::TolvoMCPServer::version)},
                      std::string(server::TolvoMCPServer::instructions), server::TolvoMCPServer::capabilities());
        server::TolvoMCPServer::registerResources(s, std::make_shared<FixedResources>());
        // The tool table is listed as the server lists it; calling tools would reach the store.
        s.registerHandler("tools/list", [](const json&) {
            json tools = json::array();
            for (const auto& tool : server::TolvoMCPServer::allTools()) tools.push_back(tool.toJson());
            return json{{"tools", tools}};
        });
        s.registerHandler("echo", [](const json& params) { return params; });
        s.registerHandler("fail", [](const json& params) -> json {
            throw mcp::MCPError(mcp::MCPErrorCode::invalidParams, params.dump(-1, ' ', false, json::error_handler_t::replace));
        });
        s.registerHandler("throw", [](const json& params) -> json {
            throw std::runtime_error(params.dump(-1, ' ', false, json::error_handler_t::replace));
        });
        return s;
    }();
    return instance;
}

} // namespace

int jsonRpcLine(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto reply = server().handleLine(line);
    if (!reply) return 0;
    if (reply->find('\n') != std::string::npos) fail("a reply spans more than one line");
    const json message = json::parse(*reply, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) fail("a reply is not a JSON object");
    if (message.value("jsonrpc", "") != "2.0") fail("a reply without jsonrpc 2.0");
    if (!message.contains("id")) fail("a reply without an id");
    if (message.contains("result") == message.contains("error")) fail("a reply needs exactly one of result and error");
    return 0;
}

} // namespace tolvo::fuzz
