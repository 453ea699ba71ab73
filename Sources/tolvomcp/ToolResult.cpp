#include "tolvomcp/ToolResult.hpp"

namespace tolvo::server {

nlohmann::json ToolResult::toJson() const {
    nlohmann::json result = {{"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})}};
    if (isError) result["isError"] = true;
    return result;
}

} // namespace tolvo::server
