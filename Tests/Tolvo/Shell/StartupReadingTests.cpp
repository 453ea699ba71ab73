#include <map>
#include <set>

#include <QSignalSpy>

#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StartupTask.hpp"

// What start-up reads: the first screen shows projects with their counts, so no variable is read until
// one of a project's lists opens, and the counts stay those of the whole store while other programs
// write to lists nobody has read.

namespace tolvo::app {
namespace {

using testing::ShellEnvironment;
using testing::waitUntil;

constexpr int projectCount = 12;
constexpr int variablesPerProject = 20;

std::string projectName(int index) { return "project-" + std::to_string(index); }

// The variable counts a program that reads every row finds, by project name.
std::map<QString, int> countsReadInFull(const std::filesystem::path& store) {
    ModelContainer container(ModelConfiguration::file(store));
    ModelContext& context = container.mainContext();
    std::map<std::string, QString> nameOf;
    std::map<QString, int> counts;
    for (const auto& project : context.fetch<Project>()) {
        nameOf.emplace(project->id().uuidString(), QString::fromStdString(project->name()));
        counts[QString::fromStdString(project->name())] = 0;
    }
    for (const auto& variable : context.fetch<Variable>())
        if (const auto found = nameOf.find(variable->projectID()); found != nameOf.end()) ++counts[found->second];
    return counts;
}

std::map<QString, int> countsShown(TolvoApplication& app) {
    std::map<QString, int> counts;
    for (const auto& row : app.window().projectList()->model()->rows()) counts[row.name] = row.variableCount;
    return counts;
}

// The projects whose variables are in memory.
std::set<std::string> projectsRead(const ModelContext& context) {
    std::set<std::string> read;
    for (const auto& variable : context.fetchInMemory<Variable>()) read.insert(variable->projectID());
    return read;
}

class StartupReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShellEnvironment::makeFolder(environment.storePath().parent_path());
        ModelContainer container(ModelConfiguration::file(environment.storePath()));
        for (int i = 0; i < projectCount; ++i)
            testing::makeProject(container.mainContext(), projectName(i), variablesPerProject, i, /*secretEvery=*/5);
    }

    TolvoApplication& startAndFinish() { return finish(environment.start()); }

    // Shows the window and lets the start-up work run to its end.
    TolvoApplication& finish(TolvoApplication& app) {
        QSignalSpy finished(&app.startupTask(), &StartupTask::finished);
        app.window().show();
        EXPECT_TRUE(waitUntil([&] {
            environment.background.runAll();
            return finished.count() == 1;
        })) << "the start-up work did not finish";
        return app;
    }

    // Another program's connection to the same store: it reads everything and writes what it likes.
    struct OtherProgram {
        explicit OtherProgram(const std::filesystem::path& store) : container(ModelConfiguration::file(store)) {}
        ModelContext& context() { return container.mainContext(); }
        std::shared_ptr<Project> project(int index) {
            return context().fetchWhereText<Project>(Project::Key::name, projectName(index)).front();
        }
        std::shared_ptr<Variable> variable(int project, int key) {
            for (const auto& candidate : this->project(project)->variables())
                if (candidate->key() == "KEY_" + std::to_string(key)) return candidate;
            return nullptr;
        }
        ModelContainer container;
    };

    ShellEnvironment environment;
};

TEST_F(StartupReadingTest, StartingReadsNoVariableAndShowsTheCountsOfTheWholeStore) {
    TolvoApplication& app = startAndFinish();
    EXPECT_TRUE(projectsRead(environment.context()).empty())
        << "start-up (counts, repair and migration checks, the secret copy) read variables";
    EXPECT_EQ(countsShown(app), countsReadInFull(environment.storePath()));
    EXPECT_EQ(environment.context().fetchCount<Variable>(), std::size_t{projectCount * variablesPerProject})
        << "counted in the file";
    EXPECT_TRUE(projectsRead(environment.context()).empty()) << "a count without a predicate reads nothing either";
}

// The counts are read on another thread while the window is built, and are in its first paint: alone,
// or with another program's commit merged meanwhile (whether it landed before or after that read).
TEST_F(StartupReadingTest, TheFirstPaintShowsTheCountsOfTheWholeStore) {
    for (const bool commitMeanwhile : {false, true}) {
        SCOPED_TRACE(commitMeanwhile ? "a commit merged while the window was built" : "nothing written meanwhile");
        TolvoApplication& app = environment.restart();
        if (commitMeanwhile) {
            OtherProgram other(environment.storePath());
            other.context().remove(other.variable(2, 0));
            auto target = other.project(1);
            auto added =
                Variable::create("NEW_ONE", "v", false, std::nullopt, 99, {target->groups().front()->id()}, target->id());
            added->setProject(target);
            other.context().save();
            ASSERT_TRUE(environment.mergeExternalChanges());
        }
        // As the list's rows read them (rows() would take counts still owed).
        std::map<QString, int> painted;
        QObject::connect(&app.window(), &RootWindow::firstPainted, [&] {
            ProjectListModel& model = *app.window().projectList()->model();
            for (int row = 0; row < model.rowCount(); ++row)
                painted[model.index(row).data().toString()] = model.index(row).data(ProjectListModel::VariableCountRole).toInt();
        });
        finish(app);
        const auto full = countsReadInFull(environment.storePath());
        EXPECT_EQ(painted, full) << "the first paint showed other counts";
        EXPECT_EQ(countsShown(app), full);
        EXPECT_TRUE(projectsRead(environment.context()).empty()) << "the counts read no list";
    }
}

TEST_F(StartupReadingTest, OpeningAProjectsListsReadsThatProjectOnly) {
    TolvoApplication& app = startAndFinish();
    ModelContext& context = environment.context();
    const auto project = context.fetchWhereText<Project>(Project::Key::name, projectName(3)).front();
    const std::set<std::string> onlyThatProject{project->id().uuidString()};

    EnvironmentListModel environments(context, project);
    EXPECT_EQ(projectsRead(context), onlyThatProject);
    VariableViewModel variableCommands(app.services());
    VariablesListViewModel variables(context, variableCommands, project, project->groups().front());
    EXPECT_EQ(variables.environmentCount(), variablesPerProject);
    EXPECT_EQ(projectsRead(context), onlyThatProject);
    EXPECT_EQ(countsShown(app), countsReadInFull(environment.storePath())) << "the rows read now count in memory";
}

// Writes by another program to lists read and not read, in turn; after each merge the rows hold what a
// full read of the store counts, and lists nobody opened stay unread.
TEST_F(StartupReadingTest, CountsEqualAFullCountAfterEveryKindOfWriteByAnotherProgram) {
    TolvoApplication& app = startAndFinish();
    ModelContext& context = environment.context();
    OtherProgram other(environment.storePath());
    const auto opened = context.fetchWhereText<Project>(Project::Key::name, projectName(0)).front();
    EnvironmentListModel environments(context, opened);

    const auto addTo = [&](int project, const std::string& key) {
        auto target = other.project(project);
        auto added = Variable::create(key, "v", false, std::nullopt, 99, {target->groups().front()->id()}, target->id());
        added->setProject(target);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"a new variable in a list not read", [&] { addTo(1, "NEW_ONE"); }},
        {"a value changed in a list not read", [&] { other.variable(2, 3)->setValue("changed"); }},
        {"a deletion in a list not read", [&] { other.context().remove(other.variable(2, 4)); }},
        {"a new variable in the list read", [&] { addTo(0, "NEW_TWO"); }},
        {"a deletion in the list read", [&] { other.context().remove(other.variable(0, 1)); }},
        {"several lists at once",
         [&] {
             addTo(4, "NEW_THREE");
             addTo(5, "NEW_FOUR");
             other.context().remove(other.variable(6, 0));
         }},
        {"a new project with variables",
         [&] {
             auto added = Project::create("late", std::string(Project::defaultColorHex), "folder.fill");
             other.context().insert(added);
             EnvironmentGroup::createDefaults(added, &other.context());
             auto variable = Variable::create("LATE", "v", false, std::nullopt, 0, {added->groups().front()->id()}, added->id());
             variable->setProject(added);
         }},
        {"a project deleted with its variables", [&] { other.context().remove(other.project(7)); }},
        {"a variable whose identifier names another project",
         [&] { other.variable(8, 2)->setProjectID(other.project(9)->id().uuidString()); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        write();
        other.context().save();
        ASSERT_TRUE(environment.mergeExternalChanges());
        EXPECT_EQ(countsShown(app), countsReadInFull(environment.storePath()));
        EXPECT_EQ(projectsRead(context), (std::set<std::string>{opened->id().uuidString()}))
            << "only the opened project's list is in memory";
    }
}

// The counts of lists nobody read are kept by the range of row keys each list held when counted: a
// change to the first or the last row of such a list, or a row leaving one for another, must still
// reach the list it left. Each write comes alone, so that no other change recounts that list.
TEST_F(StartupReadingTest, CountsFollowChangesAtTheEdgesOfListsNotRead) {
    TolvoApplication& app = startAndFinish();
    OtherProgram other(environment.storePath());
    const auto moveTo = [&](int from, int key, int to) {
        auto variable = other.variable(from, key);
        auto target = other.project(to);
        variable->setProject(target);
        variable->setProjectID(target->id());
        variable->setEnvironments({target->groups().front()->id()});
    };
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"the first row of a list deleted", [&] { other.context().remove(other.variable(2, 0)); }},
        {"the last row of a list deleted", [&] { other.context().remove(other.variable(3, variablesPerProject - 1)); }},
        {"the first row of a list moved to another", [&] { moveTo(4, 0, 5); }},
        {"the last row of a list moved to another", [&] { moveTo(6, variablesPerProject - 1, 7); }},
        {"a row in the middle moved to another list", [&] { moveTo(8, variablesPerProject / 2, 9); }},
        {"a row moved back to the list it came from", [&] { moveTo(5, 0, 4); }},
        {"a row linked to another list, its identifier left", [&] { other.variable(10, 1)->setProject(other.project(11)); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        write();
        other.context().save();
        ASSERT_TRUE(environment.mergeExternalChanges());
        EXPECT_EQ(countsShown(app), countsReadInFull(environment.storePath()));
        EXPECT_TRUE(projectsRead(environment.context()).empty()) << "the counts read no list";
    }
}

} // namespace
} // namespace tolvo::app
