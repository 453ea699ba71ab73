/*
 * Tests the navigation route values: equality and hashing by case and by the records they hold,
 * the rejection of missing required records, and whether a route names a record that is gone.
 * Records builds a saved in-memory store with two projects, one environment group and one
 * variable, so removals, saves and rollbacks on the main context can be checked against routes
 * made before them.
 */
#include <stdexcept>
#include <unordered_set>

#include <gtest/gtest.h>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"

using tolvo::EnvironmentGroup;
using tolvo::ModelConfiguration;
using tolvo::ModelContainer;
using tolvo::Project;
using tolvo::Variable;
using tolvo::app::AppRoute;
using tolvo::app::EnvironmentRoute;
using tolvo::app::ProjectRoute;
using tolvo::app::Route;
using tolvo::app::VariableRoute;

namespace {

// Everything is saved in the constructor, so a later rollback returns to this state instead of
// dropping the records.
struct Records {
    ModelContainer container{ModelConfiguration::inMemory()};
    std::shared_ptr<Project> project = Project::create("web", "#8E8E93", "folder.fill");
    std::shared_ptr<Project> other = Project::create("api", "#8E8E93", "folder.fill");
    std::shared_ptr<EnvironmentGroup> environment;
    std::shared_ptr<Variable> variable;

    Records() {
        auto& context = container.mainContext();
        context.insert(project);
        context.insert(other);
        // The default groups are made for `project` only; the first of them serves as the
        // environment.
        EnvironmentGroup::createDefaults(project, &context);
        environment = project->groups().front();
        // The variable is tied to the chosen environment by id and to the project both by id and
        // by setProject.
        variable = Variable::create("KEY", "v", false, std::nullopt, 0, {environment->id()}, project->id());
        variable->setProject(project);
        context.save();
    }
};

} // namespace

// Within a group all routes must be equal with equal hashes, and across groups they must differ;
// the set's size then equals the number of groups.
TEST(NavigationRoutes, EqualAndHashedByCaseAndRecords) {
    Records r;
    // Groups of equal values; values of different groups differ.
    const std::vector<std::vector<Route>> groups = {
        {ProjectRoute::projectEditor(), ProjectRoute::projectEditor(nullptr)},
        {ProjectRoute::projectEditor(r.project), ProjectRoute::projectEditor(r.project)},
        {ProjectRoute::projectEditor(r.other)},
        {ProjectRoute::projectExport(r.project)},
        {ProjectRoute::environmentsList(r.project), ProjectRoute::environmentsList(r.project)},
        {EnvironmentRoute::variablesList(r.project, r.environment)},
        {EnvironmentRoute::environmentEditor(r.project, r.environment)},
        {EnvironmentRoute::environmentEditor(r.project)},
        {VariableRoute::variableEditor(r.project, r.environment, r.variable),
         VariableRoute::variableEditor(r.project, r.environment, r.variable)},
        {VariableRoute::variableEditor(r.project, nullptr, r.variable)},
        {VariableRoute::variableEditor(r.project, r.environment, nullptr)},
        {VariableRoute::variableEditor(r.project, nullptr, nullptr)},
        {VariableRoute::importVariables(r.project, r.environment)},
        {VariableRoute::exportVariables(r.project, r.environment)},
        {AppRoute::security(), AppRoute::security()},
    };
    // Equal routes collapse to one set entry, so the set ends with one entry per group.
    std::unordered_set<Route> distinct;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (const auto& a : groups[i]) {
            distinct.insert(a);
            for (const auto& b : groups[i]) {
                EXPECT_EQ(a, b) << "group " << i;
                EXPECT_EQ(std::hash<Route>{}(a), std::hash<Route>{}(b)) << "group " << i;
            }
            for (std::size_t j = 0; j < groups.size(); ++j) {
                if (j == i) continue;
                for (const auto& b : groups[j]) EXPECT_NE(a, b) << "groups " << i << " and " << j;
            }
        }
    }
    EXPECT_EQ(distinct.size(), groups.size());
}

// Each factory throws std::invalid_argument when a record it needs is null; the editors that
// accept a null record are the ones the group test builds with nullptr.
TEST(NavigationRoutes, RequiredRecordsMustBeThere) {
    Records r;
    EXPECT_THROW(ProjectRoute::projectExport(nullptr), std::invalid_argument);
    EXPECT_THROW(ProjectRoute::environmentsList(nullptr), std::invalid_argument);
    EXPECT_THROW(EnvironmentRoute::variablesList(r.project, nullptr), std::invalid_argument);
    EXPECT_THROW(EnvironmentRoute::environmentEditor(nullptr), std::invalid_argument);
    EXPECT_THROW(VariableRoute::variableEditor(nullptr, r.environment, r.variable), std::invalid_argument);
    EXPECT_THROW(VariableRoute::importVariables(r.project, nullptr), std::invalid_argument);
    EXPECT_THROW(VariableRoute::exportVariables(nullptr, r.environment), std::invalid_argument);
}

// Routes start valid, including those without records; deletion is then checked through removal,
// save and rollback.
TEST(NavigationRoutes, TellWhenARecordIsGone) {
    Records r;
    auto& context = r.container.mainContext();
    const Route editor = VariableRoute::variableEditor(r.project, r.environment, r.variable);
    const Route list = EnvironmentRoute::variablesList(r.project, r.environment);
    const Route projects = ProjectRoute::environmentsList(r.project);
    const Route otherProject = ProjectRoute::environmentsList(r.other);
    const Route newProject = ProjectRoute::projectEditor();
    for (const auto& route : {editor, list, projects, otherProject, newProject, Route(AppRoute::security())})
        EXPECT_FALSE(refersToDeletedRecord(route));

    // Removing the variable affects only the route that names it; the list route names just its
    // project and environment.
    context.remove(r.variable);
    EXPECT_TRUE(refersToDeletedRecord(editor));
    EXPECT_FALSE(refersToDeletedRecord(list));
    // Rollback brings the variable back, so the route is valid again.
    context.rollback();
    EXPECT_FALSE(refersToDeletedRecord(editor));

    // A project's deletion takes its environments and variables, also once saved.
    context.remove(r.project);
    // Once saved, removing the project also counts its environment and variable as gone, while the
    // other project is unaffected.
    context.save();
    EXPECT_TRUE(refersToDeletedRecord(editor));
    EXPECT_TRUE(refersToDeletedRecord(list));
    EXPECT_TRUE(refersToDeletedRecord(projects));
    EXPECT_FALSE(refersToDeletedRecord(otherProject));

    // An unsaved record dropped by a rollback is gone as well.
    auto fresh = Project::create("fresh", "#8E8E93", "folder.fill");
    // Inserted but not saved, so the rollback below drops it.
    context.insert(fresh);
    const auto freshRoute = ProjectRoute::projectExport(fresh);
    EXPECT_FALSE(freshRoute.refersToDeletedRecord());
    context.rollback();
    // The member function gives the same answer as the free function used above.
    EXPECT_TRUE(freshRoute.refersToDeletedRecord());
}
