#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Answered.hpp"
#include "TestDoubles/MemoryKeychain.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"
#include "Tolvo/Screens/Projects/ProjectListViewModel.hpp"

namespace tolvo::app {
namespace {

using testing::makeProject;
using Content = ProjectListViewModel::Content;
using DeleteStatus = ProjectListViewModel::DeleteStatus;

ProjectListViewModel::DeleteResult deleteNow(ProjectListViewModel& viewModel, const std::shared_ptr<Project>& project) {
    return tolvo::testing::answered<ProjectListViewModel::DeleteResult>(
        [&](auto done) { viewModel.deleteProject(project, done); });
}

// The view model over a store in memory, a keychain in memory and background work run by hand: no
// window, no widget.
class ProjectListViewModelTest : public ::testing::Test {
protected:
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < viewModel.shownCount(); ++row)
            names << QString::fromStdString(viewModel.shownProjectAt(row)->name());
        return names;
    }
    // A project whose secret variables (every other one, from the first) have values in the keychain.
    testing::MadeProject projectWithSecrets(const std::string& name, int variables, int ageHours = 0) {
        auto made = makeProject(context(), name, variables, ageHours, 2);
        for (const auto& variable : made.variables)
            if (variable->isSecret()) keychain.keychain.save("value of " + variable->key(), variable->id());
        return made;
    }
    ModelContext& context() { return store.mainContext(); }

    ModelContainer store{ModelConfiguration::inMemory()};
    testing::MemoryKeychain keychain;
    ManualBackgroundWork background;
    ProjectListViewModel viewModel{store.mainContext(), &keychain.keychain, background};
};

TEST_F(ProjectListViewModelTest, TheContentFollowsTheStoreAndTheSearch) {
    QSignalSpy contentChanges(&viewModel, &ProjectListViewModel::contentChanged);
    EXPECT_EQ(viewModel.content(), Content::noProjects);
    viewModel.setSearchText("web");
    EXPECT_EQ(viewModel.content(), Content::noProjects) << "an empty store is not a search without results";

    makeProject(context(), "Web App", 0, 2);
    makeProject(context(), "Backend API", 0, 1);
    EXPECT_EQ(viewModel.content(), Content::projects);
    EXPECT_EQ(shownNames(), QStringList{"Web App"});

    viewModel.setSearchText("zzz");
    EXPECT_EQ(viewModel.content(), Content::noSearchResults);
    EXPECT_EQ(viewModel.noSearchResultsTitle(), QString::fromUtf8("No Results for \u201Czzz\u201D"));
    viewModel.setSearchText("");
    EXPECT_EQ(viewModel.content(), Content::projects);
    EXPECT_EQ(shownNames(), (QStringList{"Backend API", "Web App"})) << "newest first";
    EXPECT_GE(contentChanges.count(), 3);
}

TEST_F(ProjectListViewModelTest, DeletingSavesAtOnceAndRemovesTheSecretsInTheBackgroundAfterwards) {
    auto doomed = projectWithSecrets("Doomed", 4, 1); // KEY_0 and KEY_2 secret
    auto kept = projectWithSecrets("Kept", 2, 2);
    QSignalSpy busy(&viewModel, &ProjectListViewModel::isRemovingSecretsChanged);
    QSignalSpy removed(&viewModel, &ProjectListViewModel::secretsRemoved);

    const auto result = deleteNow(viewModel, doomed.project);
    EXPECT_EQ(result.status, DeleteStatus::deleted);
    EXPECT_FALSE(context().hasChanges()) << "saved at once";
    EXPECT_TRUE(doomed.project->isDeleted());
    EXPECT_EQ(shownNames(), QStringList{"Kept"});
    EXPECT_EQ(context().fetchCount<Variable>(), 2u) << "the project's variables went with it";

    // The values stay until the background work ran, and only then go.
    ASSERT_EQ(background.pending(), 1);
    EXPECT_TRUE(viewModel.isRemovingSecrets());
    EXPECT_TRUE(keychain.keychain.exists(doomed.variables[0]->id()));
    background.runAll();
    EXPECT_FALSE(viewModel.isRemovingSecrets());
    EXPECT_EQ(busy.count(), 2);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 2);
    for (int index : {0, 2}) {
        EXPECT_FALSE(keychain.keychain.exists(doomed.variables[index]->id()));
        EXPECT_FALSE(
            keychain.keyring.secret(KeychainService::serviceName, doomed.variables[index]->id().uuidString()).has_value());
    }
    EXPECT_TRUE(keychain.keychain.exists(kept.variables[0]->id())) << "another project's values stay";
}

TEST_F(ProjectListViewModelTest, AFailedSaveRollsBackSaysWhyAndKeepsTheSecrets) {
    auto made = projectWithSecrets("Web", 1);
    context().failNextSave();
    const auto result = deleteNow(viewModel, made.project);
    EXPECT_EQ(result.status, DeleteStatus::failed);
    EXPECT_FALSE(result.failureMessage.isEmpty());
    EXPECT_FALSE(context().hasChanges()) << "nothing half-done waits for a later save";
    EXPECT_FALSE(made.project->isDeleted());
    EXPECT_EQ(shownNames(), QStringList{"Web"});
    EXPECT_EQ(background.pending(), 0);
    EXPECT_TRUE(keychain.keychain.exists(made.variables[0]->id()));

    // The next attempt works: the failure left nothing behind.
    EXPECT_EQ(deleteNow(viewModel, made.project).status, DeleteStatus::deleted);
}

TEST_F(ProjectListViewModelTest, AProjectDeletedElsewhereOrWithoutSecretsNeedsNoBackgroundWork) {
    auto gone = makeProject(context(), "Gone", 0);
    context().remove(gone.project);
    context().save();
    EXPECT_EQ(deleteNow(viewModel, gone.project).status, DeleteStatus::alreadyGone);
    EXPECT_EQ(deleteNow(viewModel, nullptr).status, DeleteStatus::alreadyGone);

    auto plain = makeProject(context(), "Plain", 3); // no secret variable
    EXPECT_EQ(deleteNow(viewModel, plain.project).status, DeleteStatus::deleted);
    EXPECT_EQ(background.pending(), 0);
    EXPECT_FALSE(viewModel.isRemovingSecrets());
}

TEST_F(ProjectListViewModelTest, TheQuestionNamesTheProjectInSpanish) {
    auto made = makeProject(context(), "Web App", 0);
    EXPECT_EQ(ProjectListViewModel::deleteQuestionTitle(), QString::fromUtf8("\u00BFEliminar proyecto?"));
    EXPECT_EQ(
        ProjectListViewModel::deleteQuestionMessage(*made.project),
        QString::fromUtf8("\u00BFEliminar 'Web App'? Todos los environments y variables se eliminar\u00E1n permanentemente."));
}

TEST(ProjectCountsTest, UsesTheSingularOnlyForOne) {
    EXPECT_EQ(projectListText::projectCounts(1, 0), QString::fromUtf8("1 environment \u00B7 0 variables"));
    EXPECT_EQ(projectListText::projectCounts(0, 1), QString::fromUtf8("0 environments \u00B7 1 variable"));
    EXPECT_EQ(projectListText::projectCounts(3, 1), QString::fromUtf8("3 environments \u00B7 1 variable"));
    EXPECT_EQ(projectListText::projectCounts(2, 12), QString::fromUtf8("2 environments \u00B7 12 variables"));
}

} // namespace
} // namespace tolvo::app
