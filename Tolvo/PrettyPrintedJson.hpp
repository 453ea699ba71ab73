#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tolvo::app {

// The layout the assistant's configuration file has always been written in: two-space indentation,
// `"key" : value`, object keys sorted, "/" escaped as "\/", empty containers opened and closed on
// separate lines with a blank line between, no line break at the end. Throws nlohmann::json's
// exceptions for text that is not UTF-8.
std::string prettyPrintedJson(const nlohmann::json& value);

} // namespace tolvo::app
