#include "MCP/MCPError.hpp"

namespace tolvo::mcp {

namespace {

std::string kindName(MCPErrorCode code) {
    switch (code) {
    case MCPErrorCode::parseError: return "Parse error: Invalid JSON";
    case MCPErrorCode::invalidRequest: return "Invalid Request";
    case MCPErrorCode::methodNotFound: return "Method not found";
    case MCPErrorCode::invalidParams: return "Invalid params";
    case MCPErrorCode::internalError: return "Internal error";
    }
    return "Internal error";
}

std::string message(MCPErrorCode code, const std::optional<std::string>& detail) {
    return detail ? kindName(code) + ": " + *detail : kindName(code);
}

} // namespace

MCPError::MCPError(MCPErrorCode code, std::optional<std::string> detail)
    : std::runtime_error(message(code, detail)), code_(code), detail_(std::move(detail)) {}

nlohmann::json MCPError::toJson() const {
    nlohmann::json error = {{"code", static_cast<int>(code_)}, {"message", what()}};
    if (detail_) error["data"] = {{"detail", *detail_}};
    return error;
}

} // namespace tolvo::mcp
