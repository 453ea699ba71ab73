#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The one JSON writer of our own files. Texts are escaped by one rule, the same as the JSON library's
// (which writes the protocol's lines): '"', '\', the short escapes \b \f \n \r \t, \u00xx
// (lower-case hex) for the other control characters, everything else as is (UTF-8, not \u escapes).
// The only choice is whether "/" is written as "\/": the assistant's configuration file has always
// carried it escaped; the export and the protocol's lines do not escape it.
namespace tolvo {

enum class JsonSlashes { asIs, escaped };

// Appends `utf8` as a JSON string with its quotes. Throws nlohmann::json's exception for text that is
// not UTF-8.
void appendJsonString(std::string& out, std::string_view utf8, JsonSlashes slashes);
// The same for text already known to be UTF-8 (not checked again), appending exactly
// jsonStringSize(utf8, slashes) bytes: a caller that reserved that much never makes `out` grow.
void appendUtf8JsonString(std::string& out, std::string_view utf8, JsonSlashes slashes);
std::size_t jsonStringSize(std::string_view utf8, JsonSlashes slashes);

// The pretty layout: two-space indentation, `"key" : value`, empty containers opened and closed on
// separate lines with an empty line between, whole floating-point numbers without ".0", no line
// break at the end. Object members come sorted by key. Throws nlohmann::json's exception for text
// that is not UTF-8.
std::string prettyPrintedJson(const nlohmann::json& value, JsonSlashes slashes);

// The same layout for one object of texts whose members come in the given order (the keys must
// differ), without building a document first.
using JsonTextMembers = std::vector<std::pair<std::string_view, std::string_view>>;
std::string prettyPrintedJson(const JsonTextMembers& members, JsonSlashes slashes);

} // namespace tolvo
