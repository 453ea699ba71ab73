/*
 * Tests for the settings view models, each run against a SettingsEnvironment whose fake
 * authenticator, background pool, timers and clipboard are driven by hand, so a test can stop
 * between the steps of an operation. The security model allows only one password check at a time
 * and ignores an answer that arrives after the model is gone. The MCP model asks for a folder on
 * the GUI thread but does every file read and write on the pool, and keeps only the newest status
 * answer. The help model behaves as an accordion, and the feedback model builds a link whose query
 * carries the subject and body.
 */
#include <fstream>

#include <QSignalSpy>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "SettingsTestSupport.hpp"
#include "Tolvo/Screens/Settings/FeedbackViewModel.hpp"
#include "Tolvo/Screens/Settings/HelpViewModel.hpp"
#include "Tolvo/Screens/Settings/MCPSettingsViewModel.hpp"
#include "Tolvo/Screens/Settings/SecuritySettingsViewModel.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;
using Outcome = Authenticator::Outcome;

// Turning security on starts a password evaluation. While it runs, testing, resetting and turning
// it off must all be ignored rather than queued, so the fake authenticator sees exactly one
// evaluation.
TEST(SecuritySettingsViewModelTest, WhileACheckRunsNoOtherCheckStartsAndAnAnswerAfterTheSheetClosedIsDropped) {
    testing::SettingsEnvironment env;
    env.authManager.setUnlocked(true);
    auto model = std::make_unique<SecuritySettingsViewModel>(env.authManager, env.securitySettings);
    QSignalSpy checking(model.get(), &SecuritySettingsViewModel::checkingChanged);

    model->requestSecurityEnabled(true);
    ASSERT_TRUE(model->isChecking());
    model->testAuthentication();
    model->resetSecuritySettings();
    model->requestSecurityEnabled(false);
    EXPECT_EQ(env.authenticator->evaluations.size(), 1u) << "one password prompt at a time";

    // Asking for the state it already has asks for nothing.
    env.authenticator->answer(Outcome::success);
    // Two changes: one when the check started and one when the success answer ended it.
    EXPECT_EQ(checking.count(), 2);
    model->requestSecurityEnabled(true);
    EXPECT_EQ(env.authenticator->evaluations.size(), 1u);

    // The sheet closes while the password dialog is up: the late answer changes nothing.
    model->requestSecurityEnabled(false);
    ASSERT_TRUE(env.authenticator->hasPendingEvaluation());
    // Destroying the model while the disabling check is pending must leave the setting unchanged.
    // Security stays on because the first, answered request had already enabled it.
    model.reset();
    env.authenticator->answer(Outcome::success);
    EXPECT_TRUE(env.securitySettings.isSecurityEnabled());
}

// Builds a fake home with a .claude folder and an executable tolvo-mcp in its bin folder, so
// auto-configuration has a server binary to point at.
class MCPSettingsViewModelTest : public ::testing::Test {
protected:
    MCPSettingsViewModelTest() {
        fs::create_directories(env.home.path() / ".claude");
        fs::create_directories(env.home.path() / "bin");
        { std::ofstream(env.home.path() / "bin" / "tolvo-mcp") << "#!/bin/sh\n"; }
        fs::permissions(env.home.path() / "bin" / "tolvo-mcp", fs::perms::owner_all);
    }
    // The system candidate names a path that is never created and the search path is empty, so
    // only the application directory can supply the binary.
    MCPAutoConfig::Environment environment() const {
        return {.homeDirectory = env.home.path(),
                .applicationDirectory = env.home.path() / "bin",
                .systemCandidate = env.home.path() / "none",
                .searchPath = "",
                .preferences = env.preferences,
                .requestFolder = {},
                .log = {}};
    }
    // The folder callback does not answer at once. It counts the question and stores the answer
    // function, so the test can play the user choosing a folder later.
    std::unique_ptr<MCPSettingsViewModel> makeModel() {
        return std::make_unique<MCPSettingsViewModel>(
            environment(), env.background, &env.clipboard,
            [this](MCPAutoConfig::FolderAnswer answer) {
                ++folderQuestions;
                pendingAnswer = std::move(answer);
            },
            env.timers.factory());
    }

    testing::SettingsEnvironment env{false};
    int folderQuestions = 0;
    MCPAutoConfig::FolderAnswer pendingAnswer;
};

TEST_F(MCPSettingsViewModelTest, TheFolderIsAskedOnTheGuiThreadAndEveryFileStepRunsOnTheWorker) {
    // A top-level array cannot take an mcpServers entry, so the silent attempt cannot write here
    // and the folder question has to follow.
    platform::writeFileAtomically(env.home.path() / ".claude.json", "[1, 2]", 0600); // not an object: left alone
    auto model = makeModel();
    model->refresh();
    env.background.runAll();
    ASSERT_TRUE(model->canConfigure());

    model->configure();
    EXPECT_EQ(env.background.pending(), 1);
    EXPECT_EQ(folderQuestions, 0) << "the question waits until the silent attempt has run";
    EXPECT_FALSE(model->canConfigure()) << "busy";
    env.background.runNext();
    ASSERT_EQ(folderQuestions, 1);

    const fs::path granted = env.home.path() / "granted";
    fs::create_directories(granted);
    // Answering only queues the write on the pool; nothing touches the granted folder until that
    // job runs.
    pendingAnswer(granted);
    EXPECT_FALSE(fs::exists(granted / ".claude.json")) << "the write waits for the worker";
    EXPECT_TRUE(model->isConfiguring());
    env.background.runAll();
    EXPECT_FALSE(model->isConfiguring());
    ASSERT_TRUE(model->configInfo().has_value());
    EXPECT_EQ(model->configInfo()->status.kind, MCPAutoConfig::Status::Kind::configured);
    EXPECT_TRUE(fs::exists(granted / ".claude.json"));
}

// The configure job already queued still runs after the model is destroyed, and it writes the
// entry into the home .claude.json.
TEST_F(MCPSettingsViewModelTest, ClosingTheSheetDuringAConfigurationStillWritesTheEntry) {
    auto model = makeModel();
    model->refresh();
    env.background.runAll();
    model->configure();
    model.reset();
    env.background.runAll();
    const auto text = platform::readWholeFile(env.home.path() / ".claude.json");
    ASSERT_TRUE(text.has_value());
    // The entry's command is the absolute path of the binary found in the application directory.
    EXPECT_EQ(nlohmann::json::parse(*text)["mcpServers"]["tolvo"]["command"], (env.home.path() / "bin" / "tolvo-mcp").string());
}

// Refresh, Configure and Remove run side by side on the pool. A status check that started before a
// Configure or Remove and answers after it must not bring back the state before it.
TEST_F(MCPSettingsViewModelTest, OnlyTheNewestAnswerSetsTheStatus) {
    using Kind = MCPAutoConfig::Status::Kind;
    auto model = makeModel();
    model->refresh();
    env.background.runAll();
    ASSERT_EQ(model->configInfo()->status.kind, Kind::notConfigured);

    // Refresh, then Configure: the check reads the files first, the configuration finishes first.
    model->refresh();
    model->configure();
    ASSERT_EQ(env.background.pending(), 2);
    // Index 0 is the refresh and index 1 the configure. This runs only the refresh's file reading
    // and holds back its answer, then runs the configure to completion.
    env.background.runWorkOf(0);
    env.background.runJob(1);
    ASSERT_EQ(model->configInfo()->status.kind, Kind::configured);
    env.background.runAll();
    EXPECT_EQ(model->configInfo()->status.kind, Kind::configured) << "the older check's answer is dropped";

    // Refresh, then Remove: the same the other way round.
    model->refresh();
    model->removeConfiguration();
    env.background.runWorkOf(0);
    env.background.runJob(1); // the removal, which checks again
    env.background.runJob(1); // its check
    ASSERT_EQ(model->configInfo()->status.kind, Kind::notConfigured);
    env.background.runAll();
    EXPECT_EQ(model->configInfo()->status.kind, Kind::notConfigured) << "the older check's answer is dropped";

    // With nothing newer, a check's answer is taken.
    model->refresh();
    env.background.runAll();
    EXPECT_EQ(model->configInfo()->status.kind, Kind::notConfigured);
}

// Collapsing the open section, re-expanding it, or collapsing a closed one changes nothing and
// emits no signal. Expanding another section selects it and closes the previous one, with exactly
// one signal.
TEST(HelpViewModelTest, ClosingTheOpenTopicIsRefusedAndOpeningAnotherSwitches) {
    HelpViewModel model(nullptr);
    QSignalSpy changed(&model, &HelpViewModel::selectedSectionChanged);
    model.setExpanded(HelpSection::gettingStarted, false);
    model.setExpanded(HelpSection::gettingStarted, true);
    model.setExpanded(HelpSection::variables, false);
    EXPECT_EQ(model.selectedSection(), HelpSection::gettingStarted);
    EXPECT_EQ(changed.count(), 0);
    model.setExpanded(HelpSection::shortcuts, true);
    EXPECT_EQ(model.selectedSection(), HelpSection::shortcuts);
    EXPECT_FALSE(model.isExpanded(HelpSection::gettingStarted));
    EXPECT_EQ(changed.count(), 1);
}

// The message holds query and fragment characters (=, &, #, %). They must come back decoded from
// the body item and must not create a URL fragment.
TEST(FeedbackViewModelTest, TheSubjectFollowsTheCategoryAtSendingAndAHandOverLeavesTheClipboardAlone) {
    testing::SettingsEnvironment env;
    QGuiApplication::clipboard()->setText("mine");
    QList<QUrl> opened;
    // The opener returns true, which the model reports as handedOver. The clipboard set to "mine"
    // beforehand must still read "mine".
    FeedbackViewModel model(&env.clipboard, FeedbackDevice{}, [&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    model.setMessage("a=b&c=d#e%f");
    model.setIncludeDeviceInfo(false);
    model.setCategory(FeedbackCategory::featureRequest);
    // Only the category set last, at send time, decides the subject.
    model.setCategory(FeedbackCategory::bugReport);
    EXPECT_EQ(model.send(), FeedbackViewModel::SendOutcome::handedOver);
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened.front());
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "[Tolvo] Bug Report");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "a=b&c=d#e%f");
    EXPECT_EQ(opened.front().fragment(), QString()) << "a \"#\" in the text does not cut the link";
    EXPECT_EQ(testing::SettingsEnvironment::clipboardText(), "mine");
}

} // namespace
} // namespace tolvo::app
