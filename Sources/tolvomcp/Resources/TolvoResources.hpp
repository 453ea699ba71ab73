#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvomcp/Resources/ResourceDataSource.hpp"

namespace tolvo::server {

// One resource as "resources/list" announces it.
struct Resource {
    std::string uri;
    std::string name;
    std::string description;
    std::string mimeType;

    nlohmann::json toJson() const;
};

// What "resources/read" answers: one text item, without a mime type.
struct ResourceContents {
    std::string uri;
    std::string text;

    nlohmann::json toJson() const;
};

// "tolvo://projects", then for each project its environments resource followed by the variables
// resource of each of its environments. Names go into the URIs as stored, without escaping.
std::vector<Resource> listTolvoResources(ResourceDataSource& source);

// The Markdown text of one resource. An unknown or malformed URI, a missing project or environment
// throws the invalid-params error; secrets are always masked.
ResourceContents readTolvoResource(ResourceDataSource& source, std::string_view uri);

} // namespace tolvo::server
