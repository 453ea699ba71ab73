#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvo::server {

// The "arguments" of one tool call: a map from argument name to JSON value, possibly empty.
// Schemas describe the arguments but nothing enforces them: handlers read what they need through
// the readers below, and names nobody reads are ignored.
class ToolArguments {
public:
    ToolArguments() = default;
    // `object` must be a JSON object.
    explicit ToolArguments(nlohmann::json object);

    // The arguments of a "tools/call" request: its "arguments" member, absent or null meaning none.
    // Any other kind of value is an invalid-params error.
    static ToolArguments fromCallParams(const nlohmann::json& params);

    // The value under `key`, or nullptr.
    const nlohmann::json* find(std::string_view key) const;
    bool empty() const { return object_.empty(); }

private:
    nlohmann::json object_ = nlohmann::json::object();
};

// A required text argument, as sent (empty text included, nothing trimmed). A missing entry or one
// that is not text throws the invalid-params error "Missing required parameter: <key>".
std::string requireString(const ToolArguments& arguments, std::string_view key);

// An optional text argument: the text when the entry is text (empty included), otherwise none.
std::optional<std::string> optionalString(const ToolArguments& arguments, std::string_view key);

// A flag: a boolean gives its value; a text gives true when it reads "true" in any letter case
// (nothing trimmed); anything else, missing included, gives false.
bool readFlag(const ToolArguments& arguments, std::string_view key);

} // namespace tolvo::server
