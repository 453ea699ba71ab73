#include "tolvomcp/ToolDefinition.hpp"

namespace tolvo::server {

nlohmann::json ToolDefinition::toJson() const {
    nlohmann::json properties = nlohmann::json::object();
    nlohmann::json required = nlohmann::json::array();
    for (const ToolParameter& parameter : parameters) {
        nlohmann::json property = {
            {"type", parameter.kind == ToolParameter::Kind::text ? "string" : "boolean"},
            {"description", parameter.description},
        };
        if (!parameter.allowedValues.empty()) property["enum"] = parameter.allowedValues;
        properties[parameter.name] = std::move(property);
        if (parameter.required) required.push_back(parameter.name);
    }
    nlohmann::json schema = {{"type", "object"}, {"properties", std::move(properties)}};
    if (!required.empty()) schema["required"] = std::move(required);
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

} // namespace tolvo::server
