#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Shell/StartupTask.hpp"

namespace tolvo::app {
namespace {

using Log = std::vector<std::string>;

class FakeStore final : public StartupTask::Store {
public:
    explicit FakeStore(Log& log) : log_(log) {}

    std::size_t projectCount = 1;
    bool countThrows = false;
    std::vector<std::shared_ptr<Project>> projects = {Project::create("web", "#8E8E93", "folder.fill")};
    bool fetchThrows = false;
    bool migrationNeeded = false;
    bool migrationThrows = false;
    std::vector<double> waitTimeouts;

    std::size_t countProjects() override {
        log_.push_back("count");
        if (countThrows) throw std::runtime_error("count failed");
        return projectCount;
    }
    std::vector<std::shared_ptr<Project>> fetchProjects() override {
        log_.push_back("fetch");
        if (fetchThrows) throw std::runtime_error("fetch failed");
        return projects;
    }
    void waitForInitialSync(double timeoutSeconds, std::function<void()> done) override {
        log_.push_back("wait");
        waitTimeouts.push_back(timeoutSeconds);
        done();
    }
    void repairProjectIDs() override { log_.push_back("repair"); }
    void loadAllRelationships() override { log_.push_back("load"); }
    bool needsMigration() override {
        log_.push_back("needsMigration");
        return migrationNeeded;
    }
    void migrateVariables() override {
        log_.push_back("migrate");
        if (migrationThrows) throw std::runtime_error("migration failed");
    }

private:
    Log& log_;
};

class FakeSecrets final : public StartupTask::Secrets {
public:
    explicit FakeSecrets(Log& log) : log_(log) {}

    bool resetNeeded = false;
    bool resetThrows = false;
    bool copyThrows = false;
    std::vector<std::vector<Uuid>> copies;
    std::vector<std::vector<Uuid>> keyringUpdates;

    bool needsReset() override {
        log_.push_back("secrets.needsReset");
        return resetNeeded;
    }
    void resetStorage() override {
        log_.push_back("secrets.reset");
        if (resetThrows) throw std::runtime_error("reset failed");
    }
    void migrateToSecureStorage(const std::vector<Uuid>& variableIds) override {
        log_.push_back("secrets.copy");
        copies.push_back(variableIds);
        if (copyThrows) throw std::runtime_error("write failed");
    }
    void updateKeyring(const std::vector<Uuid>& secretVariableIds) override {
        log_.push_back("secrets.updateKeyring");
        keyringUpdates.push_back(secretVariableIds);
    }

private:
    Log& log_;
};

class StartupTaskTest : public ::testing::Test {
protected:
    StartupTaskTest() {
        StartupTask::Dependencies dependencies;
        dependencies.store = &store;
        dependencies.secrets = &secrets;
        dependencies.background = &background;
        dependencies.timer = &timer;
        dependencies.configureAssistant = [this] { log.push_back("configureAssistant"); };
        dependencies.setMigrating = [this](bool migrating) { log.push_back(migrating ? "cover.show" : "cover.hide"); };
        task = std::make_unique<StartupTask>(std::move(dependencies));
    }
    // Runs what is queued for the GUI thread and on workers until nothing is left.
    void settle() {
        do {
            QCoreApplication::processEvents();
        } while (background.runNext());
        QCoreApplication::processEvents();
    }
    static std::shared_ptr<Variable> addVariable(const std::shared_ptr<Project>& project, const std::string& key, bool secret) {
        auto variable = Variable::create(key, "v", secret, std::nullopt, 0, {}, project->id());
        variable->setProject(project);
        return variable;
    }

    Log log;
    FakeStore store{log};
    FakeSecrets secrets{log};
    ManualBackgroundWork background;
    testing::FakeSingleShotTimer timer;
    std::unique_ptr<StartupTask> task;
};

TEST_F(StartupTaskTest, WithProjectsNothingWaitsAndTheStepsRunInOrder) {
    QSignalSpy finished(task.get(), &StartupTask::finished);
    task->run();
    EXPECT_EQ(log, (Log{"count", "repair", "load", "fetch", "needsMigration"}))
        << "the assistant and the secrets wait for a worker";
    EXPECT_FALSE(timer.isActive());
    settle();
    EXPECT_EQ(log, (Log{"count", "repair", "load", "fetch", "needsMigration", "configureAssistant", "secrets.needsReset", "fetch",
                        "secrets.updateKeyring"}));
    EXPECT_TRUE(store.waitTimeouts.empty());
    EXPECT_TRUE(secrets.copies.empty()) << "no secret variable: nothing to copy";
    EXPECT_EQ(secrets.keyringUpdates, (std::vector<std::vector<Uuid>>{{}}))
        << "the keyring still loses the items of the secret variables that are gone";
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(task->isRunning());
}

TEST_F(StartupTaskTest, AnEmptyStoreWaitsForTheFirstDownloadThenThreeSecondsMore) {
    store.projectCount = 0;
    store.projects.clear();
    QSignalSpy finished(task.get(), &StartupTask::finished);
    task->run();
    background.runAll();
    ASSERT_EQ(store.waitTimeouts, (std::vector<double>{60.0}));
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.delay, std::chrono::milliseconds(3000));
    const Log beforeTheWaitEnds = log;
    EXPECT_EQ(beforeTheWaitEnds, (Log{"count", "wait", "repair", "load", "fetch", "configureAssistant"}));
    EXPECT_EQ(finished.count(), 0);

    timer.fire();
    settle();
    EXPECT_EQ(Log(log.begin() + static_cast<long>(beforeTheWaitEnds.size()), log.end()),
              (Log{"load", "needsMigration", "secrets.needsReset", "fetch", "secrets.updateKeyring"}));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(StartupTaskTest, AFailedCountIsTakenAsAnEmptyStoreAndAFailedFetchSkipsTheThreeSecondWait) {
    store.countThrows = true;
    store.fetchThrows = true;
    QSignalSpy finished(task.get(), &StartupTask::finished);
    task->run();
    settle();
    EXPECT_EQ(store.waitTimeouts.size(), 1u);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.delay, std::nullopt) << "no three-second wait";
    EXPECT_NE(std::find(log.begin(), log.end(), "needsMigration"), log.end()) << "the migration check still runs";
    EXPECT_TRUE(secrets.copies.empty()) << "the secret step's fetch failed too: nothing copied";
    EXPECT_TRUE(secrets.keyringUpdates.empty()) << "without the variables no keyring item can be judged an orphan";
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(StartupTaskTest, AMigrationThatThrowsStillClosesTheCoverAndStillCopiesTheSecrets) {
    store.migrationNeeded = true;
    store.migrationThrows = true;
    auto secret = addVariable(store.projects.front(), "TOKEN", true);
    task->run();
    settle();
    Log tail(std::find(log.begin(), log.end(), "needsMigration"), log.end());
    std::erase(tail, "configureAssistant");
    EXPECT_EQ(tail, (Log{"needsMigration", "cover.show", "migrate", "cover.hide", "secrets.needsReset", "fetch", "secrets.copy",
                         "secrets.updateKeyring", "load"}));
    ASSERT_EQ(secrets.copies.size(), 1u);
    EXPECT_EQ(secrets.copies[0], (std::vector<Uuid>{secret->id()}));
}

TEST_F(StartupTaskTest, NoMigrationNeededNeverShowsTheCover) {
    task->run();
    settle();
    EXPECT_EQ(std::count(log.begin(), log.end(), "cover.show"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "migrate"), 0);
}

TEST_F(StartupTaskTest, AResetThatThrowsCopiesNothing) {
    addVariable(store.projects.front(), "TOKEN", true);
    secrets.resetNeeded = true;
    secrets.resetThrows = true;
    QSignalSpy finished(task.get(), &StartupTask::finished);
    task->run();
    settle();
    EXPECT_TRUE(secrets.copies.empty());
    EXPECT_TRUE(secrets.keyringUpdates.empty());
    EXPECT_EQ(log.back(), "secrets.reset") << "the step ends at the failed reset";
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(StartupTaskTest, AResetFileIsRefilledAndACopyFailureIsDropped) {
    addVariable(store.projects.front(), "TOKEN", true);
    secrets.resetNeeded = true;
    secrets.copyThrows = true;
    QSignalSpy finished(task.get(), &StartupTask::finished);
    task->run();
    settle();
    const Log tail(std::find(log.begin(), log.end(), "secrets.needsReset"), log.end());
    EXPECT_EQ(tail, (Log{"secrets.needsReset", "secrets.reset", "fetch", "secrets.copy", "secrets.updateKeyring"}))
        << "a failed copy still lets the keyring catch up with the file";
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(StartupTaskTest, TheIdentifiersComeProjectByProjectThenInEachProjectsVariableOrder) {
    auto first = store.projects.front();
    auto second = Project::create("api", "#8E8E93", "folder.fill");
    store.projects.push_back(second);
    auto a = addVariable(first, "A", true);
    addVariable(first, "PLAIN", false);
    auto b = addVariable(first, "B", true);
    auto c = addVariable(second, "C", true);
    // A secret variable that no project lists is not copied.
    auto loose = Variable::create("LOOSE", "v", true, std::nullopt, 0, {}, std::nullopt);

    task->run();
    settle();
    ASSERT_EQ(secrets.copies.size(), 1u) << "one call with every identifier";
    EXPECT_EQ(secrets.copies[0], (std::vector<Uuid>{a->id(), b->id(), c->id()}));
    EXPECT_EQ(secrets.keyringUpdates, secrets.copies) << "after the copy, with the same identifiers";
}

TEST_F(StartupTaskTest, TheSecretServicesAreNeverCalledOnTheCallingThread) {
    addVariable(store.projects.front(), "TOKEN", true);
    task->run();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(log.begin(), log.end(), "secrets.needsReset"), 0);
    EXPECT_GT(background.pending(), 0);
    settle();
    EXPECT_EQ(secrets.copies.size(), 1u);
}

TEST_F(StartupTaskTest, ASecondRunWhileRunningDoesNothing) {
    store.projectCount = 0;
    store.projects.clear();
    task->run();
    task->run();
    EXPECT_EQ(store.waitTimeouts.size(), 1u);
    EXPECT_TRUE(task->isRunning());
}

} // namespace
} // namespace tolvo::app
