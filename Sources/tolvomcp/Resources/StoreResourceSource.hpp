#pragma once

#include "tolvomcp/Resources/ResourceDataSource.hpp"

namespace tolvo::server {

// The resources' view of the shared store. Creating it touches nothing: the store is opened by the
// first request that reads it.
class StoreResourceSource final : public ResourceDataSource {
public:
    std::vector<ProjectSummary> listProjects() override;
    std::optional<std::vector<EnvironmentSummary>> environments(const std::string& projectName) override;
    VariableListing variables(const std::string& projectName, const std::string& environmentName) override;
};

} // namespace tolvo::server
