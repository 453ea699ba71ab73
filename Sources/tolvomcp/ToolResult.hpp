#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tolvo::server {

// What a tool handler answers: one text item, flagged as an error for user-level failures (a
// project that does not exist, a name already taken, ...). Failures of the store are thrown
// instead and become JSON-RPC errors.
struct ToolResult {
    std::string text;
    bool isError = false;

    static ToolResult success(std::string text) { return {std::move(text), false}; }
    static ToolResult failure(std::string text) { return {std::move(text), true}; }

    // {"content": [{"type": "text", "text": ...}]}, plus "isError": true on failure only: the flag
    // is never sent as false.
    nlohmann::json toJson() const;
};

} // namespace tolvo::server
