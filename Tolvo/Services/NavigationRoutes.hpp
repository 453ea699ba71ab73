#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <variant>

namespace tolvo {
class EnvironmentGroup;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The values the main window's navigation stack holds, one per page. Each is a case with its
// records; two routes are equal when their case and records are the same (records compare by
// identity, an absent record equals only an absent one), and hash the same way. A required record
// given as null throws std::invalid_argument.
//
// refersToDeletedRecord() tells the stack that a page's record is gone (deleted here or by another
// program, or dropped by a rollback), so it can pop the page.

class ProjectRoute {
public:
    enum class Case { projectEditor, projectExport, environmentsList };

    // No project: the editor of a new project.
    static ProjectRoute projectEditor(std::shared_ptr<Project> project = nullptr);
    static ProjectRoute projectExport(std::shared_ptr<Project> project);
    static ProjectRoute environmentsList(std::shared_ptr<Project> project);

    Case kind() const { return case_; }
    // Null only for a new project's editor.
    const std::shared_ptr<Project>& project() const { return project_; }

    bool refersToDeletedRecord() const;
    std::size_t hash() const;
    bool operator==(const ProjectRoute&) const = default;

private:
    ProjectRoute(Case c, std::shared_ptr<Project> project) : case_(c), project_(std::move(project)) {}

    Case case_;
    std::shared_ptr<Project> project_;
};

class EnvironmentRoute {
public:
    enum class Case { variablesList, environmentEditor };

    static EnvironmentRoute variablesList(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment);
    // No environment: the editor of a new environment of the project.
    static EnvironmentRoute environmentEditor(std::shared_ptr<Project> project,
                                              std::shared_ptr<EnvironmentGroup> environment = nullptr);

    Case kind() const { return case_; }
    const std::shared_ptr<Project>& project() const { return project_; }
    // Null only for a new environment's editor.
    const std::shared_ptr<EnvironmentGroup>& environment() const { return environment_; }

    bool refersToDeletedRecord() const;
    std::size_t hash() const;
    bool operator==(const EnvironmentRoute&) const = default;

private:
    EnvironmentRoute(Case c, std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment)
        : case_(c), project_(std::move(project)), environment_(std::move(environment)) {}

    Case case_;
    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> environment_;
};

class VariableRoute {
public:
    enum class Case { variableEditor, importVariables, exportVariables };

    // `environment`: the list the editor was opened from, if any; no variable: a new variable.
    static VariableRoute variableEditor(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                                        std::shared_ptr<Variable> variable);
    static VariableRoute importVariables(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment);
    static VariableRoute exportVariables(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment);

    Case kind() const { return case_; }
    const std::shared_ptr<Project>& project() const { return project_; }
    // Null only in an editor opened without an environment.
    const std::shared_ptr<EnvironmentGroup>& environment() const { return environment_; }
    // Null only in the editor of a new variable.
    const std::shared_ptr<Variable>& variable() const { return variable_; }

    bool refersToDeletedRecord() const;
    std::size_t hash() const;
    bool operator==(const VariableRoute&) const = default;

private:
    VariableRoute(Case c, std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                  std::shared_ptr<Variable> variable)
        : case_(c), project_(std::move(project)), environment_(std::move(environment)), variable_(std::move(variable)) {}

    Case case_;
    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> environment_;
    std::shared_ptr<Variable> variable_;
};

// Registered by the main window but pushed by no screen.
class AppRoute {
public:
    enum class Case { security };

    static AppRoute security() { return AppRoute(); }

    Case kind() const { return Case::security; }
    bool refersToDeletedRecord() const { return false; }
    std::size_t hash() const;
    bool operator==(const AppRoute&) const = default;
};

// One entry of the navigation path.
using Route = std::variant<ProjectRoute, EnvironmentRoute, VariableRoute, AppRoute>;

bool refersToDeletedRecord(const Route& route);

} // namespace tolvo::app

template <>
struct std::hash<tolvo::app::ProjectRoute> {
    std::size_t operator()(const tolvo::app::ProjectRoute& route) const noexcept { return route.hash(); }
};
template <>
struct std::hash<tolvo::app::EnvironmentRoute> {
    std::size_t operator()(const tolvo::app::EnvironmentRoute& route) const noexcept { return route.hash(); }
};
template <>
struct std::hash<tolvo::app::VariableRoute> {
    std::size_t operator()(const tolvo::app::VariableRoute& route) const noexcept { return route.hash(); }
};
template <>
struct std::hash<tolvo::app::AppRoute> {
    std::size_t operator()(const tolvo::app::AppRoute& route) const noexcept { return route.hash(); }
};
