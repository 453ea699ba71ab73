#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvomcp/ToolArguments.hpp"
#include "tolvomcp/ToolResult.hpp"

namespace tolvo {
class DataStore;
}

namespace tolvo::server {

// One argument of a tool as its input schema announces it.
struct ToolParameter {
    enum class Kind { text, flag };

    std::string name;
    Kind kind;
    std::string description;
    bool required;
    std::vector<std::string> allowedValues; // the schema's "enum", when not empty
};

// Reads its arguments, does its work on `store` and answers; throws for argument errors (MCPError)
// and for failures of the store (any other exception).
using ToolHandler = ToolResult (*)(DataStore& store, const ToolArguments& arguments);

// One row of the tool table: what "tools/list" announces and the handler "tools/call" runs.
struct ToolDefinition {
    std::string name;
    std::string description;
    std::vector<ToolParameter> parameters; // in schema order; the required ones first, in order
    ToolHandler handler;

    // {"name", "description", "inputSchema"}; the schema's "required" is left out when empty.
    nlohmann::json toJson() const;
};

} // namespace tolvo::server
