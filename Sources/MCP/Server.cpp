#include "MCP/Server.hpp"

#include <algorithm>
#include <stdexcept>

#include "MCP/MCPError.hpp"

namespace tolvo::mcp {

namespace {

using nlohmann::json;

constexpr std::string_view initializeMethod = "initialize";
constexpr std::string_view pingMethod = "ping";

json response(const json& id) { return {{"jsonrpc", "2.0"}, {"id", id}}; }

json errorResponse(const json& id, const MCPError& error) {
    json message = response(id);
    message["error"] = error.toJson();
    return message;
}

json invalidRequest(const json& id, std::string detail) {
    return errorResponse(id, MCPError(MCPErrorCode::invalidRequest, std::move(detail)));
}

// JSON-RPC ids are texts or numbers; MCP forbids null.
bool isValidId(const json& id) { return id.is_string() || id.is_number(); }

// Values nested deeper than this are refused before parsing: copying or printing a value recurses,
// so an absurdly deep one could exhaust the stack. Real messages stay far below it.
constexpr int maxNestingDepth = 512;

bool nestsTooDeeply(std::string_view line) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : line) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNestingDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace

Server::Server(Implementation info, std::optional<std::string> instructions, nlohmann::json capabilities)
    : info_(std::move(info)), instructions_(std::move(instructions)), capabilities_(std::move(capabilities)) {}

Server& Server::registerHandler(std::string method, Handler handler) {
    if (method == initializeMethod || method == pingMethod) {
        throw std::logic_error("the server answers " + method + " itself");
    }
    handlers_.insert_or_assign(std::move(method), std::move(handler));
    return *this;
}

std::optional<std::string> Server::handleLine(std::string_view line) {
    if (isBlank(line)) return std::nullopt;
    const json message = nestsTooDeeply(line) ? json(json::value_t::discarded)
                                              : json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) return encode(errorResponse(nullptr, MCPError(MCPErrorCode::parseError)));
    if (auto answer = handleMessage(message)) return encode(*answer);
    return std::nullopt;
}

std::optional<nlohmann::json> Server::handleMessage(const nlohmann::json& message) {
    if (message.is_array()) return invalidRequest(nullptr, "Batch requests are not supported");
    if (!message.is_object()) return invalidRequest(nullptr, "A message must be a JSON object");

    const auto idMember = message.find("id");
    const bool hasId = idMember != message.end();
    if (hasId && !isValidId(*idMember)) return invalidRequest(nullptr, "The id must be a string or a number");
    const json id = hasId ? *idMember : json(nullptr);

    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return invalidRequest(id, "The jsonrpc member must be \"2.0\"");

    const auto methodMember = message.find("method");
    if (methodMember == message.end()) {
        // A response to a request of ours; this server sends none, so there is nothing to match.
        if (hasId && (message.contains("result") || message.contains("error"))) return std::nullopt;
        return invalidRequest(id, "The method is missing");
    }
    if (!methodMember->is_string()) return invalidRequest(id, "The method must be a string");

    // Notifications are never answered, whatever their method.
    if (!hasId) return std::nullopt;

    static const json noParams = json::object();
    const auto paramsMember = message.find("params");
    const bool hasParams = paramsMember != message.end() && !paramsMember->is_null();
    if (hasParams && !paramsMember->is_object()) return invalidRequest(id, "The params must be an object");
    const json& params = hasParams ? *paramsMember : noParams;

    try {
        json answer = response(id);
        answer["result"] = dispatch(methodMember->get<std::string>(), params);
        return answer;
    } catch (const MCPError& error) {
        return errorResponse(id, error);
    } catch (const std::exception& error) {
        return errorResponse(id, MCPError(MCPErrorCode::internalError, std::string(error.what())));
    } catch (...) {
        return errorResponse(id, MCPError(MCPErrorCode::internalError));
    }
}

nlohmann::json Server::dispatch(const std::string& method, const nlohmann::json& params) {
    if (method == initializeMethod) return initializeResult(params);
    if (method == pingMethod) return json::object();
    const auto handler = handlers_.find(method);
    if (handler == handlers_.end()) throw MCPError(MCPErrorCode::methodNotFound, "Unknown method: " + method);
    return handler->second(params);
}

nlohmann::json Server::initializeResult(const nlohmann::json& params) const {
    std::string version(supportedProtocolVersions.front());
    const auto requested = params.find("protocolVersion");
    if (requested != params.end() && requested->is_string()) {
        const auto& text = requested->get_ref<const std::string&>();
        if (std::find(supportedProtocolVersions.begin(), supportedProtocolVersions.end(), text) !=
            supportedProtocolVersions.end()) {
            version = text;
        }
    }
    json result = {
        {"protocolVersion", version},
        {"capabilities", capabilities_},
        {"serverInfo", {{"name", info_.name}, {"version", info_.version}}},
    };
    if (instructions_) result["instructions"] = *instructions_;
    return result;
}

std::string Server::encode(const nlohmann::json& message) {
    return message.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

} // namespace tolvo::mcp
