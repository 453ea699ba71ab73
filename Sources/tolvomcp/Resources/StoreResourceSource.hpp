#pragma once

#include "tolvomcp/Resources/ResourceDataSource.hpp"
#include "tolvomcp/StoreAccess.hpp"

namespace tolvo::server {

// The resources' view of the server's store. Creating it touches nothing: every read asks `store`
// for the store when it runs, so the store is opened by the first request that reads it.
class StoreResourceSource final : public ResourceDataSource {
public:
    explicit StoreResourceSource(StoreAccess store) : store_(std::move(store)) {}

    std::vector<ProjectSummary> listProjects() override;
    std::optional<std::vector<EnvironmentSummary>> environments(const std::string& projectName) override;
    VariableListing variables(const std::string& projectName, const std::string& environmentName) override;

private:
    StoreAccess store_;
};

} // namespace tolvo::server
