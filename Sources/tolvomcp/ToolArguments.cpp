#include "tolvomcp/ToolArguments.hpp"

#include "MCP/MCPError.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo::server {

ToolArguments::ToolArguments(nlohmann::json object) : object_(std::move(object)) {}

ToolArguments ToolArguments::fromCallParams(const nlohmann::json& params) {
    const auto arguments = params.find("arguments");
    if (arguments == params.end() || arguments->is_null()) return {};
    if (!arguments->is_object()) throw mcp::MCPError::invalidParams("The arguments must be an object");
    return ToolArguments(*arguments);
}

const nlohmann::json* ToolArguments::find(std::string_view key) const {
    const auto entry = object_.find(key);
    return entry == object_.end() ? nullptr : &*entry;
}

std::string requireString(const ToolArguments& arguments, std::string_view key) {
    const nlohmann::json* entry = arguments.find(key);
    if (entry == nullptr || !entry->is_string()) {
        throw mcp::MCPError::invalidParams("Missing required parameter: " + std::string(key));
    }
    return entry->get<std::string>();
}

std::optional<std::string> optionalString(const ToolArguments& arguments, std::string_view key) {
    const nlohmann::json* entry = arguments.find(key);
    if (entry == nullptr || !entry->is_string()) return std::nullopt;
    return entry->get<std::string>();
}

bool readFlag(const ToolArguments& arguments, std::string_view key) {
    const nlohmann::json* entry = arguments.find(key);
    if (entry == nullptr) return false;
    if (entry->is_boolean()) return entry->get<bool>();
    if (entry->is_string()) return text::lowercased(entry->get_ref<const std::string&>()) == "true";
    return false;
}

} // namespace tolvo::server
