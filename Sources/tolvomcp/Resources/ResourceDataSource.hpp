#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::server {

// What the "tolvo://" resources need to know of the store, already in the store's order. The
// resources only read: nothing here changes data, and no secret value is ever asked for.
// Failures of the store are thrown and reach the client as internal errors.
class ResourceDataSource {
public:
    struct ProjectSummary {
        std::string name;                          // as stored
        std::vector<std::string> environmentNames; // its environments, sorted by order
        std::size_t variableCount = 0;             // every variable of the project
    };

    struct EnvironmentSummary {
        std::string name;              // as stored
        std::size_t variableCount = 0; // variables that apply to this environment
    };

    struct VariableEntry {
        std::string key;
        std::string value; // the stored value; a secret's is never shown
        bool isSecret = false;
    };

    struct VariableListing {
        enum class Outcome { found, projectNotFound, environmentNotFound };
        Outcome outcome = Outcome::found;
        std::vector<VariableEntry> variables; // sorted by order; empty unless found
    };

    virtual ~ResourceDataSource() = default;

    // Every project, sorted by name.
    virtual std::vector<ProjectSummary> listProjects() = 0;

    // The environments of the project named exactly `projectName`, sorted by order; none when no
    // project has that name.
    virtual std::optional<std::vector<EnvironmentSummary>> environments(const std::string& projectName) = 0;

    // The variables of one environment: the project by its exact name, then its environment by name
    // with letter case ignored.
    virtual VariableListing variables(const std::string& projectName, const std::string& environmentName) = 0;
};

} // namespace tolvo::server
