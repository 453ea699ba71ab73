#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "VariableTestSupport.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"

namespace tolvo::app {
namespace {

using testing::VariableFixture;
using CopyOutcome = VariableViewModel::CopyOutcome;
using Operation = platform::MemoryKeyring::Operation;

class VariableViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = f.addProject("web");
        dev = VariableFixture::environment(*project, "development")->id();
        plain = f.addVariable(project, "PLAIN", {dev}, false, "plain value");
        secret = f.addVariable(project, "SECRET", {dev}, true);
        f.context().save();
    }
    std::optional<CopyOutcome> copy(const Variable& variable) {
        std::optional<CopyOutcome> outcome;
        viewModel.copyValue(variable, [&outcome](CopyOutcome o) { outcome = o; });
        return outcome;
    }
    std::optional<CopyOutcome> copyAndRun(const Variable& variable) {
        std::optional<CopyOutcome> outcome;
        viewModel.copyValue(variable, [&outcome](CopyOutcome o) { outcome = o; });
        f.background.runAll();
        return outcome;
    }

    VariableFixture f;
    VariableViewModel viewModel{&f.keychain, f.background, &f.clipboardService};
    std::shared_ptr<Project> project;
    Uuid dev;
    std::shared_ptr<Variable> plain, secret;
};

TEST_F(VariableViewModelTest, APlainValueIsReadAtOnceWithoutTheSecretService) {
    std::optional<std::string> value;
    viewModel.getValue(*plain, [&value](std::optional<std::string> v) { value = std::move(v); });
    EXPECT_EQ(value, "plain value");
    EXPECT_EQ(f.background.pending(), 0);
    EXPECT_EQ(f.keyring.callCount(Operation::lookup), 0u);
}

TEST_F(VariableViewModelTest, ASecretIsReadOnAWorkerAndAMissingOneIsNoValueRatherThanEmpty) {
    f.storeSecret(*secret, "s3cr3t");
    std::vector<std::optional<std::string>> values;
    viewModel.getValue(*secret, [&values](std::optional<std::string> v) { values.push_back(std::move(v)); });
    EXPECT_TRUE(values.empty()) << "nothing is read on the calling thread";
    ASSERT_EQ(f.background.pending(), 1);
    f.background.runAll();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], "s3cr3t");

    // Held by the encrypted file alone (the keyring lost it): still read.
    f.keyring.remove(KeychainService::serviceName, secret->id().uuidString());
    viewModel.getValue(*secret, [&values](std::optional<std::string> v) { values.push_back(std::move(v)); });
    f.background.runAll();
    EXPECT_EQ(values.back(), "s3cr3t");

    f.keychain.remove(secret->id());
    viewModel.getValue(*secret, [&values](std::optional<std::string> v) { values.push_back(std::move(v)); });
    f.background.runAll();
    EXPECT_EQ(values.back(), std::nullopt);
}

TEST_F(VariableViewModelTest, CopyingAPlainValueIsImmediateAndNeverCleared) {
    EXPECT_EQ(copy(*plain), CopyOutcome::copied);
    EXPECT_EQ(f.clipboard->content, "plain value");
    EXPECT_FALSE(f.clipboard->markedSecret);
    EXPECT_FALSE(f.clearTimer->isActive());
}

TEST_F(VariableViewModelTest, ACopiedSecretIsClearedAfterThirtySecondsOnlyWhileTheClipboardStillHoldsIt) {
    f.storeSecret(*secret, "s3cr3t");
    EXPECT_EQ(copyAndRun(*secret), CopyOutcome::copied);
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    EXPECT_TRUE(f.clipboard->markedSecret) << "kept out of clipboard managers' history";
    ASSERT_TRUE(f.clearTimer->isActive());
    EXPECT_EQ(f.clearTimer->delay, std::chrono::milliseconds(std::chrono::seconds(30)));
    f.clearTimer->fire();
    EXPECT_EQ(f.clipboard->content, std::nullopt);

    // Something else put on the clipboard meanwhile stays.
    EXPECT_EQ(copyAndRun(*secret), CopyOutcome::copied);
    f.clipboard->content = QStringLiteral("the user's own text");
    f.clearTimer->fire();
    EXPECT_EQ(f.clipboard->content, "the user's own text");
}

TEST_F(VariableViewModelTest, ALaterCopyCancelsTheClearOfAnEarlierSecret) {
    f.storeSecret(*secret, "s3cr3t");
    EXPECT_EQ(copyAndRun(*secret), CopyOutcome::copied);
    ASSERT_TRUE(f.clearTimer->isActive());
    EXPECT_EQ(copy(*plain), CopyOutcome::copied);
    EXPECT_FALSE(f.clearTimer->isActive()) << "the plain value is not taken off the clipboard";
    EXPECT_EQ(f.clipboard->content, "plain value");
}

TEST_F(VariableViewModelTest, ASecretThatCannotBeReadCopiesNothingAndSaysSo) {
    f.clipboard->content = QStringLiteral("before");
    const int writes = f.clipboard->writes;
    EXPECT_EQ(copyAndRun(*secret), CopyOutcome::unreadable);
    EXPECT_EQ(f.clipboard->content, "before");
    EXPECT_EQ(f.clipboard->writes, writes);
    EXPECT_FALSE(f.clearTimer->isActive());
}

TEST_F(VariableViewModelTest, ACopyStartedLaterWinsOverASecretStillBeingRead) {
    f.storeSecret(*secret, "s3cr3t");
    std::optional<CopyOutcome> secretOutcome;
    viewModel.copyValue(*secret, [&secretOutcome](CopyOutcome o) { secretOutcome = o; });
    EXPECT_EQ(copy(*plain), CopyOutcome::copied);
    f.background.runAll();
    EXPECT_EQ(secretOutcome, CopyOutcome::superseded);
    EXPECT_EQ(f.clipboard->content, "plain value");
}

TEST_F(VariableViewModelTest, AReadFinishingAfterTheViewModelIsGoneCallsNobody) {
    f.storeSecret(*secret, "s3cr3t");
    bool called = false;
    {
        VariableViewModel shortLived(&f.keychain, f.background, &f.clipboardService);
        shortLived.copyValue(*secret, [&called](CopyOutcome) { called = true; });
    }
    f.background.runAll();
    EXPECT_FALSE(called);
    EXPECT_EQ(f.clipboard->content, std::nullopt);
}

TEST_F(VariableViewModelTest, DeletingAPlainVariableSavesAndNeverTouchesTheSecretService) {
    const auto outcome = viewModel.deleteVariable(plain, f.context());
    EXPECT_TRUE(outcome.deleted);
    EXPECT_FALSE(f.context().hasChanges()) << "saved at once";
    EXPECT_EQ(f.context().fetchCount(FetchDescriptor<Variable>{}), 1u);
    EXPECT_EQ(f.background.pending(), 0);
    EXPECT_EQ(f.keyring.callCount(Operation::remove), 0u);
}

TEST_F(VariableViewModelTest, ASecretIsRemovedOnlyAfterTheDeletionWasSaved) {
    f.storeSecret(*secret, "s3cr3t");
    QSignalSpy removed(&viewModel, &VariableViewModel::secretRemoved);
    const std::size_t removalsBefore = f.keyring.callCount(Operation::remove);
    const auto outcome = viewModel.deleteVariable(secret, f.context());
    ASSERT_TRUE(outcome.deleted);
    EXPECT_FALSE(f.context().hasChanges());
    EXPECT_EQ(f.keyring.callCount(Operation::remove), removalsBefore) << "nothing removed on the GUI thread";
    EXPECT_TRUE(f.keychain.exists(secret->id()));
    ASSERT_EQ(f.background.pending(), 1) << "the removal runs on a worker";
    f.background.runAll();
    EXPECT_FALSE(f.keychain.exists(secret->id()));
    EXPECT_FALSE(f.secureStorage.exists(secret->id()));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString().toStdString(), secret->id().uuidString());
}

TEST_F(VariableViewModelTest, AFailedSaveRollsBackAndKeepsTheSecret) {
    f.storeSecret(*secret, "s3cr3t");
    f.context().failNextSave();
    const auto outcome = viewModel.deleteVariable(secret, f.context());
    EXPECT_FALSE(outcome.deleted);
    EXPECT_FALSE(outcome.errorMessage.empty());
    EXPECT_FALSE(secret->isDeleted());
    EXPECT_FALSE(f.context().hasChanges()) << "nothing half-done waits for a later save";
    EXPECT_EQ(f.context().fetchCount(FetchDescriptor<Variable>{}), 2u);
    EXPECT_EQ(f.background.pending(), 0);
    EXPECT_TRUE(f.keychain.exists(secret->id()));
}

// The test and the repairs of a variable's link to its project.
class VariableMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = f.addProject("web");
        dev = VariableFixture::environment(*project, "development")->id();
        f.context().addChangeObserver([this](ModelContextChange change) {
            if (change == ModelContextChange::saved) ++saves;
        });
    }
    VariableFixture f;
    std::shared_ptr<Project> project;
    Uuid dev;
    int saves = 0;
};

TEST_F(VariableMigrationTest, NeedsMigrationWhenAnyVariableLacksEnvironmentsProjectOrIdentifier) {
    EXPECT_FALSE(VariableViewModel::needsMigration(f.context())) << "empty store";
    auto good = f.addVariable(project, "GOOD", {dev});
    EXPECT_FALSE(VariableViewModel::needsMigration(f.context()));

    struct Defect {
        const char* name;
        std::function<void(Variable&)> apply;
    };
    const std::vector<Defect> defects = {
        {"no environments", [](Variable& v) { v.setEnvironmentIDs(""); }},
        {"no project link", [](Variable& v) { v.setProject(nullptr); }},
        {"no project identifier", [](Variable& v) { v.setProjectID(std::string()); }},
    };
    for (const auto& defect : defects) {
        SCOPED_TRACE(defect.name);
        auto broken = f.addVariable(project, "BROKEN", {dev});
        defect.apply(*broken);
        EXPECT_TRUE(VariableViewModel::needsMigration(f.context()));
        f.context().remove(broken);
        EXPECT_FALSE(VariableViewModel::needsMigration(f.context()));
    }
}

TEST_F(VariableMigrationTest, MigrateVariablesFillsTheIdentifierAndSavesOnlyWhenItChangedSomething) {
    auto good = f.addVariable(project, "GOOD", {dev});
    f.context().save();
    saves = 0;
    VariableViewModel::migrateVariables(f.context());
    EXPECT_EQ(saves, 0) << "nothing to repair, nothing saved";

    auto missing = f.addVariable(project, "MISSING_ID", {dev});
    missing->setProjectID(std::string());
    f.context().save();
    saves = 0;
    VariableViewModel::migrateVariables(f.context());
    EXPECT_EQ(missing->projectID(), project->id().uuidString());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(f.context().hasChanges());
}

TEST_F(VariableMigrationTest, AVariableWithoutEnvironmentsAloneCausesNoSave) {
    auto noEnvironments = f.addVariable(project, "NO_ENV", {dev});
    noEnvironments->setEnvironmentIDs("");
    f.context().save();
    saves = 0;
    VariableViewModel::migrateVariables(f.context());
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(VariableViewModel::needsMigration(f.context())) << "still reported: nothing says which environments";
}

TEST_F(VariableMigrationTest, AFailedSaveOfARepairRollsBackAndIsThrown) {
    auto missing = f.addVariable(project, "MISSING_ID", {dev});
    missing->setProjectID(std::string());
    f.context().save();
    f.context().failNextSave();
    EXPECT_ANY_THROW(VariableViewModel::migrateVariables(f.context()));
    EXPECT_EQ(missing->projectID(), "");
    EXPECT_FALSE(f.context().hasChanges());

    f.context().failNextSave();
    EXPECT_ANY_THROW(VariableViewModel::migrateProjectIDs(f.context()));
    EXPECT_EQ(missing->projectID(), "");
    EXPECT_FALSE(f.context().hasChanges());
}

TEST_F(VariableMigrationTest, MigrateProjectIDsFillsOnlyEmptyIdentifiersAndNeverLinks) {
    auto linked = f.addVariable(project, "LINKED", {dev});
    linked->setProjectID(std::string());
    auto unlinked = f.addVariable(nullptr, "UNLINKED", {dev});
    auto other = f.addProject("other");
    auto foreign = f.addVariable(project, "KEEPS_ITS_ID", {dev});
    foreign->setProjectID(other->id());
    f.context().save();
    saves = 0;

    VariableViewModel::migrateProjectIDs(f.context());
    EXPECT_EQ(linked->projectID(), project->id().uuidString());
    EXPECT_EQ(unlinked->projectID(), "");
    EXPECT_EQ(unlinked->project(), nullptr);
    EXPECT_EQ(foreign->projectID(), other->id().uuidString()) << "a filled identifier is left alone";
    EXPECT_EQ(saves, 1);

    VariableViewModel::migrateProjectIDs(f.context());
    EXPECT_EQ(saves, 1) << "nothing left to fill: no save";
}

} // namespace
} // namespace tolvo::app
