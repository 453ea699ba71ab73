/*
 * A test double for ResourceDataSource whose projects, environments and variables sit in public
 * vectors that a test fills before calling it. Each override first checks failure, so a test can
 * make every lookup throw the same error text. A project lookup returns a pointer into projects,
 * which the same call then walks. Listings keep vector order and never sort.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "tolvomcp/Resources/ResourceDataSource.hpp"

namespace tolvo::server::testing {

// An in-memory store for the resources, looked up the way the real store looks things up: projects
// by exact name, environments by name with letter case ignored.
class FakeResourceSource final : public ResourceDataSource {
public:
    struct Environment {
        std::string name;
        std::vector<VariableEntry> variables;
    };
    struct Project {
        std::string name;
        std::vector<Environment> environments;
        std::size_t variableCount = 0; // a shared variable counts once for the project
    };

    std::vector<Project> projects;      // in the store's order
    std::optional<std::string> failure; // thrown by every call when set

    std::vector<ProjectSummary> listProjects() override {
        failIfAsked();
        std::vector<ProjectSummary> summaries;
        for (const Project& project : projects) {
            // variableCount is copied as set, not summed from the environments: a variable in two
            // environments adds 2 to their sizes but should count as 1 here.
            ProjectSummary summary{project.name, {}, project.variableCount};
            for (const Environment& environment : project.environments) summary.environmentNames.push_back(environment.name);
            summaries.push_back(summary);
        }
        return summaries;
    }

    std::optional<std::vector<EnvironmentSummary>> environments(const std::string& projectName) override {
        failIfAsked();
        const Project* project = find(projectName);
        if (project == nullptr) return std::nullopt;
        std::vector<EnvironmentSummary> summaries;
        for (const Environment& environment : project->environments)
            summaries.push_back({environment.name, environment.variables.size()});
        return summaries;
    }

    VariableListing variables(const std::string& projectName, const std::string& environmentName) override {
        failIfAsked();
        const Project* project = find(projectName);
        if (project == nullptr) return {VariableListing::Outcome::projectNotFound, {}};
        for (const Environment& environment : project->environments) {
            // The first environment in vector order that matches wins, so of "Dev" and "dev" only
            // the earlier is ever returned.
            if (text::lowercased(environment.name) == text::lowercased(environmentName)) {
                return {VariableListing::Outcome::found, environment.variables};
            }
        }
        // A known project with no matching environment gives this outcome, not projectNotFound.
        return {VariableListing::Outcome::environmentNotFound, {}};
    }

private:
    void failIfAsked() const {
        if (failure) throw std::runtime_error(*failure);
    }

    const Project* find(const std::string& name) const {
        for (const Project& project : projects) {
            if (project.name == name) return &project;
        }
        return nullptr;
    }
};

} // namespace tolvo::server::testing
