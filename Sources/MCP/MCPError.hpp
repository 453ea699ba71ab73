#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvo::mcp {

// The JSON-RPC 2.0 error kinds this layer answers with.
enum class MCPErrorCode : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
};

// A protocol error. Handlers throw it (usually as invalid params) to choose the JSON-RPC error a
// request is answered with; any other exception a handler throws is answered as an internal error.
// Its message joins the kind's name and the detail with ": ", and the detail is repeated under
// "data" so clients can show it without parsing the message.
class MCPError : public std::runtime_error {
public:
    MCPError(MCPErrorCode code, std::optional<std::string> detail = std::nullopt);

    static MCPError invalidParams(std::string detail) { return {MCPErrorCode::invalidParams, std::move(detail)}; }

    MCPErrorCode code() const { return code_; }
    const std::optional<std::string>& detail() const { return detail_; }

    // The "error" member of a response: {"code", "message"[, "data": {"detail"}]}.
    nlohmann::json toJson() const;

private:
    MCPErrorCode code_;
    std::optional<std::string> detail_;
};

} // namespace tolvo::mcp
