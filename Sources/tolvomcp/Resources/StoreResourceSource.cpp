#include "tolvomcp/Resources/StoreResourceSource.hpp"

namespace tolvo::server {

// The shared store is not part of this build yet; until it is, the resources see an empty store.

std::vector<ResourceDataSource::ProjectSummary> StoreResourceSource::listProjects() { return {}; }

std::optional<std::vector<ResourceDataSource::EnvironmentSummary>> StoreResourceSource::environments(const std::string&) {
    return std::nullopt;
}

ResourceDataSource::VariableListing StoreResourceSource::variables(const std::string&, const std::string&) {
    return {VariableListing::Outcome::projectNotFound, {}};
}

} // namespace tolvo::server
