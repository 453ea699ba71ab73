#include "tolvomcp/Resources/StoreResourceSource.hpp"

#include "TolvoCore/Services/DataStore.hpp"

namespace tolvo::server {

std::vector<ResourceDataSource::ProjectSummary> StoreResourceSource::listProjects() {
    DataStore& store = store_();
    std::vector<ProjectSummary> summaries;
    for (const auto& project : store.listProjects()) {
        ProjectSummary summary{project->name(), {}, project->variables().size()};
        for (const auto& environment : store.listEnvironments(*project)) summary.environmentNames.push_back(environment->name());
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

std::optional<std::vector<ResourceDataSource::EnvironmentSummary>>
StoreResourceSource::environments(const std::string& projectName) {
    DataStore& store = store_();
    const auto project = store.getProject(projectName);
    if (!project) return std::nullopt;
    std::vector<EnvironmentSummary> summaries;
    for (const auto& environment : store.listEnvironments(*project))
        summaries.push_back({environment->name(), project->variables(environment->id()).size()});
    return summaries;
}

ResourceDataSource::VariableListing StoreResourceSource::variables(const std::string& projectName,
                                                                   const std::string& environmentName) {
    DataStore& store = store_();
    const auto project = store.getProject(projectName);
    if (!project) return {VariableListing::Outcome::projectNotFound, {}};
    const auto environment = store.getEnvironment(environmentName, *project);
    if (!environment) return {VariableListing::Outcome::environmentNotFound, {}};
    VariableListing listing;
    for (const auto& variable : store.listVariables(*environment, *project))
        listing.variables.push_back({variable->key(), variable->value(), variable->isSecret()});
    return listing;
}

} // namespace tolvo::server
