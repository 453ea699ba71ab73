// What another program on the desktop gets of the locked application over the accessibility bus:
// nothing of the store to read, nothing behind the lock to press. The real application is locked
// over three screens and every top-level window's tree is walked and driven.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QSettings>

#include "AccessibleTree.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Tolvo/Screens/Export/ExportSheet.hpp"
#include "Tolvo/Screens/Export/ExportViewModel.hpp"
#include "Tolvo/Screens/Export/ShareFileFolder.hpp"
#include "Tolvo/Screens/Export/ShareSheet.hpp"
#include "Tolvo/Screens/Environments/EnvironmentDeletion.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListPage.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/LockScreen.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/ScenePhase.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;
using testing::ShellEnvironment;
using tolvo::testing::AccessibleNode;
using tolvo::testing::accessibleNodesOfApplication;

const QString projectName = QStringLiteral("Zephyr Billing");
const QString plainKey = QStringLiteral("PLAIN_VAR");
const QString plainValue = QStringLiteral("plainvalue123");
const QString secretKey = QStringLiteral("SECRET_TOKEN");
const QString secretValue = QStringLiteral("s3cr3t-9QxT");
// Written by another program while the application is locked.
const QString lateKey = QStringLiteral("LATE_ARRIVAL");
const QString lateValue = QStringLiteral("latevalue777");

// Where the lock comes down.
enum class Screen { variablesList, exportWithSecrets, shareDialog };

// One parameter of the suite: `name` becomes the test's suffix through caseName and is what
// PrintTo shows in failure output.
struct LockCase {
    const char* name;
    Screen screen;
};

std::string caseName(const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; }
// Found by argument-dependent lookup, so gtest prints a failing case as its name instead of the
// struct's raw bytes.
void PrintTo(const LockCase& test, std::ostream* out) { *out << test.name; }

// Everything a press behind the lock could change, taken before and after.
struct Snapshot {
    // Holds the text set in SetUp, so any copy made behind the lock shows up as a difference.
    QString clipboard;
    // A set, so the order in which the directories are walked cannot make two equal snapshots
    // differ.
    std::set<std::filesystem::path> files;
    // Each visible top-level widget as class name followed by object name, sorted, so a window
    // opened behind the lock is caught.
    QStringList windows;
    // One "key=value" per variable, then each project's name, sorted, read from the store file.
    QStringList store;
    int navigationDepth = 0;

    // Compares field by field, so one changed file, window, clipboard text or stored entry fails
    // the comparison.
    bool operator==(const Snapshot&) const = default;
};

// Prints only the number of files, not their paths.
void PrintTo(const Snapshot& snapshot, std::ostream* out) {
    *out << "clipboard " << snapshot.clipboard.toStdString() << "; " << snapshot.files.size() << " files; windows "
         << snapshot.windows.join(',').toStdString() << "; store " << snapshot.store.join(',').toStdString() << "; depth "
         << snapshot.navigationDepth;
}

class LockedApplicationTest : public ::testing::TestWithParam<LockCase> {
protected:
    // The settings are written and synced to the environment's home before environment.start(), so
    // they are already on disk when the application starts.
    void SetUp() override {
        QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
        settings.setValue("security.hasLaunchedBefore", true);
        settings.setValue("security.enabled", true);
        settings.setValue("security.authOnLaunch", true);
        settings.setValue("security.authOnBackground", true);
        // With "Immediate", one trip to the background and back is expected to lock;
        // lockByBackgrounding asserts that it does.
        settings.setValue("security.lockTimeout", "Immediate");
        settings.sync();
        environment.start();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // The launch authentication has been asked for, so the test unlocks here to be able to
        // open screens and seed the store.
        environment.app->authManager().setUnlocked(true);
        ASSERT_FALSE(state().isLocked());

        ModelContext& context = environment.context();
        project = Project::create(projectName.toStdString(), std::string(Project::defaultColorHex), "folder.fill");
        context.insert(project);
        // Adds the project's default groups; the services test expects three of them.
        EnvironmentGroup::createDefaults(project, &context);
        group = project->groups().front();
        // Both variables go into the first group; the secret one differs in its flag argument
        // being true and in its value also being saved to the keychain under its id.
        auto plain = Variable::create(plainKey.toStdString(), plainValue.toStdString(), false, std::nullopt, 0, {group->id()},
                                      project->id());
        plain->setProject(project);
        auto secret = Variable::create(secretKey.toStdString(), secretValue.toStdString(), true, std::nullopt, 1, {group->id()},
                                       project->id());
        secret->setProject(project);
        context.save();
        environment.keychain.save(secretValue.toStdString(), secret->id());
        // A known clipboard text, so a snapshot detects any overwrite.
        QApplication::clipboard()->setText(QStringLiteral("the user's own clipboard"));
    }

    RootWindow& window() const { return environment.app->window(); }
    AppState& state() const { return environment.app->state(); }
    NavigationStack& stack() const { return *window().navigationStack(); }

    // Every name, key and value of the store and the secret: none may be read while locked.
    QStringList storeTexts() const {
        // The late texts are included before they exist; the group names are read from the project
        // at the moment of the call.
        QStringList texts{projectName, plainKey, plainValue, secretKey, secretValue, lateKey, lateValue};
        for (const auto& environmentGroup : project->groups()) texts << QString::fromStdString(environmentGroup->name());
        return texts;
    }

    // What the walk finds of `texts`, one line per node that holds one.
    static QStringList readable(const std::vector<AccessibleNode>& nodes, const QStringList& texts) {
        QStringList found;
        for (const AccessibleNode& node : nodes)
            for (const QString& text : texts)
                if (node.everything().contains(text, Qt::CaseInsensitive)) found << node.path + QStringLiteral(": ") + text;
        return found;
    }

    // Uses ASSERTs inside a void helper, so a failure only returns from here; the test checks
    // HasFatalFailure itself. variablesList stops after the first push, exportWithSecrets after
    // the export sheet, and shareDialog also opens the share sheet.
    void openScreen(Screen screen) {
        ASSERT_TRUE(stack().pushRoute(EnvironmentRoute::variablesList(project, group)));
        ASSERT_NE(qobject_cast<VariablesListPage*>(stack().topPage()), nullptr);
        if (screen == Screen::variablesList) return;
        ASSERT_TRUE(stack().pushRoute(VariableRoute::exportVariables(project, group)));
        exportPage = qobject_cast<ExportSheet*>(stack().topPage());
        ASSERT_NE(exportPage, nullptr);
        findByName<QCheckBox>(exportPage, "includeSecretValuesSwitch")->setChecked(true);
        // Runs the queued background work, so the preview is built before it is checked for the
        // secret value.
        environment.background.runAll();
        ASSERT_TRUE(exportPage->viewModel().canUseContent());
        ASSERT_TRUE(findByName<QPlainTextEdit>(exportPage, "exportPreview")->toPlainText().contains(secretValue));
        if (screen == Screen::exportWithSecrets) return;
        exportPage->share();
        ASSERT_NE(exportPage->shareSheet(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(exportPage->shareSheet()));
    }

    Snapshot snapshot() const {
        Snapshot out;
        out.clipboard = QApplication::clipboard()->text();
        const ShareFileFolder& shares = *environment.app->services().shareFolder;
        // Files the share folder lists, then everything under its folder if it has one, then
        // everything under home.
        out.files.insert(shares.files().begin(), shares.files().end());
        if (shares.folder())
            for (const auto& entry : std::filesystem::recursive_directory_iterator(*shares.folder()))
                out.files.insert(entry.path());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(environment.home.path()))
            if (entry.path().parent_path().filename() != "store") out.files.insert(entry.path());
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible()) out.windows << QString::fromLatin1(widget->metaObject()->className()) + widget->objectName();
        out.windows.sort();
        // What the file holds, read by a connection of its own.
        ModelContainer reader(ModelConfiguration::file(environment.storePath()));
        for (const auto& variable : reader.mainContext().fetch<Variable>())
            out.store << QString::fromStdString(variable->key() + "=" + variable->value());
        for (const auto& stored : reader.mainContext().fetch<Project>()) out.store << QString::fromStdString(stored->name());
        out.store.sort();
        out.navigationDepth = stack().depth();
        return out;
    }

    // Triggers every action of every node outside the lock screen (whose own buttons are the way
    // back in); the tree is walked afresh before each, as an action may change it.
    int triggerEveryAction() {
        std::vector<std::pair<QString, QString>> actions;
        for (const AccessibleNode& node : accessibleNodesOfApplication()) {
            if (node.path.contains(QStringLiteral("LockScreen"))) continue;
            for (const QString& action : node.actions) actions.emplace_back(node.path, action);
        }
        for (const auto& [path, action] : actions) {
            for (const AccessibleNode& node : accessibleNodesOfApplication()) {
                if (node.path != path || node.access->actionInterface() == nullptr) continue;
                node.access->actionInterface()->doAction(action);
                break;
            }
            // Lets each action's queued effects run before the next walk.
            QCoreApplication::processEvents();
        }
        return static_cast<int>(actions.size());
    }

    // Goes from active to background and back, which with the settings from SetUp must leave the
    // application locked.
    void lockByBackgrounding() {
        state().handleScenePhaseChange(ScenePhase::active, ScenePhase::background);
        state().handleScenePhaseChange(ScenePhase::background, ScenePhase::active);
        ASSERT_TRUE(state().isLocked());
    }

    ShellEnvironment environment;
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> group;
    // Set only by openScreen on the export screens; for variablesList it stays null, and the test
    // uses that to skip the export checks.
    ExportSheet* exportPage = nullptr;
};

// Reuses SetUp and the helpers under its own name for a plain TEST_F, which never calls GetParam.
class LockedApplicationServicesTest : public LockedApplicationTest {};

TEST_P(LockedApplicationTest, NothingOfTheStoreIsReadableOrDrivableWhileLocked) {
    const LockCase& test = GetParam();
    openScreen(test.screen);
    // openScreen reports failure only through gtest, so the test stops here when one of its
    // ASSERTs failed.
    if (HasFatalFailure()) return;
    // The walk does find the store's texts when they are there to be found.
    const QStringList unlockedReadable = readable(accessibleNodesOfApplication(), {plainKey});
    ASSERT_FALSE(unlockedReadable.isEmpty()) << "the walk reads nothing even unlocked";
    if (test.screen != Screen::variablesList) {
        ASSERT_FALSE(readable(accessibleNodesOfApplication(), {secretValue}).isEmpty());
    }
    // Kept to check after the unlock that the user returns to the same page.
    Page* pageBefore = stack().topPage();

    lockByBackgrounding();
    // Another program writes while the application is locked; the watcher merges it.
    {
        // Opens its own container on the store file and is scoped, so it is closed before the
        // merge below.
        ModelContainer other(ModelConfiguration::file(environment.storePath()));
        auto theirProject = other.mainContext().fetch<Project>().front();
        auto late = Variable::create(lateKey.toStdString(), lateValue.toStdString(), false, std::nullopt, 2,
                                     {theirProject->groups().front()->id()}, theirProject->id());
        late->setProject(theirProject);
        other.mainContext().save();
    }
    // The merge and the background run bring the late variable into the application while it is
    // locked.
    ASSERT_TRUE(environment.mergeExternalChanges());
    environment.background.runAll();

    const std::vector<AccessibleNode> nodes = accessibleNodesOfApplication();
    EXPECT_EQ(readable(nodes, storeTexts()), QStringList()) << "readable while locked";
    // Only the lock screen (and the window that holds it) is there to be seen.
    QStringList showing;
    for (const AccessibleNode& node : nodes)
        if (node.showing() && !node.path.contains(QStringLiteral("LockScreen")) && node.object != &window()) showing << node.path;
    EXPECT_EQ(showing, QStringList()) << "shown beside the lock screen";
    const Snapshot before = snapshot();
    // Guards against a vacuous comparison: the store must hold something for the later equality to
    // prove nothing changed.
    EXPECT_GT(before.store.size(), 0);

    triggerEveryAction();
    // What the widgets' own commands and the view models do when called anyway.
    if (exportPage != nullptr) {
        exportPage->copy();
        exportPage->saveAsFile();
        exportPage->share();
        EXPECT_FALSE(exportPage->viewModel().copyExportedContent());
        EXPECT_FALSE(exportPage->viewModel().saveTo(QString::fromStdString((environment.home.path() / "out.env").string())));
    }
    // Runs whenever a share sheet exists; it must be hidden and disabled, and its view model must
    // refuse copy, open and save.
    if (ShareSheet* share = exportPage != nullptr ? exportPage->shareSheet() : nullptr) {
        EXPECT_FALSE(share->isVisible());
        EXPECT_FALSE(share->isEnabled());
        share->saveToFile();
        EXPECT_FALSE(share->viewModel().copyToClipboard());
        EXPECT_FALSE(share->viewModel().openInDefaultApplication());
        EXPECT_FALSE(share->viewModel().saveTo(QString::fromStdString((environment.home.path() / "shared.env").string())));
    }
    environment.background.runAll();
    QCoreApplication::processEvents();
    // The whole snapshot must match the one taken before any action: same clipboard, files,
    // windows, store rows and stack depth.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(readable(accessibleNodesOfApplication(), storeTexts()), QStringList()) << "readable after the presses";

    // Unlocked, the user is back where they were, the late change shown.
    environment.app->authManager().setUnlocked(true);
    ASSERT_FALSE(state().isLocked());
    EXPECT_EQ(stack().topPage(), pageBefore);
    if (test.screen == Screen::shareDialog) {
        ASSERT_NE(exportPage->shareSheet(), nullptr);
        EXPECT_TRUE(exportPage->shareSheet()->isVisible());
        EXPECT_TRUE(exportPage->shareSheet()->isEnabled());
    }
    if (test.screen == Screen::variablesList) {
        // Looked for only on the variables list, which must show the late variable once unlocked.
        EXPECT_FALSE(readable(accessibleNodesOfApplication(), {lateKey}).isEmpty()) << "the late variable after the unlock";
    }
    EXPECT_FALSE(readable(accessibleNodesOfApplication(), {plainKey}).isEmpty());
    // The share sheet, if any, is closed so it is not left open after the test.
    if (exportPage != nullptr && exportPage->shareSheet() != nullptr) exportPage->shareSheet()->close();
}

// The shared services every screen goes through refuse while locked, whoever calls them, and work
// again once unlocked.
TEST_F(LockedApplicationServicesTest, TheSharedServicesRefuseWhileLockedAndServeOnceUnlocked) {
    const AppServices& services = environment.app->services();
    ModelContext& context = environment.context();
    const QString clipboardBefore = QApplication::clipboard()->text();
    const QString savePath = QString::fromStdString((environment.home.path() / "chosen.env").string());
    // A path is scripted before locking: while locked the dialog must answer as a cancel without
    // using it, and after unlocking it must return it.
    environment.app->fileDialogs().scriptNextPath(savePath);

    lockByBackgrounding();
    EXPECT_FALSE(services.clipboard->copyToClipboard(plainValue));
    EXPECT_FALSE(services.clipboard->copySecretToClipboard(secretValue));
    EXPECT_EQ(QApplication::clipboard()->text(), clipboardBefore);
    // Outer empty means the callback never ran; outer set with inner empty means it ran as a
    // cancel.
    std::optional<std::optional<QString>> chosen;
    services.fileDialogs->choose(&window(), {}, [&](const std::optional<QString>& path) { chosen = path; });
    EXPECT_EQ(chosen, std::optional<std::optional<QString>>(std::optional<QString>())) << "answered as a cancel";
    EXPECT_TRUE(environment.app->fileDialogs().recordedRequests().empty()) << "the scripted path was not used";
    // A screen's write is refused at once with the lock's reason: it never waits for the store.
    StoreWriteLock storeLock(context, &environment.background);
    std::optional<bool> held;
    QString error;
    // Records whether the lock was held and the error it carried.
    const auto write = [&](StoreWriteLock::Held lock) {
        held = static_cast<bool>(lock);
        error = lock.error();
    };
    // Counted before, so a task queued by whenHeld would show up as a change in pending.
    const int pendingBefore = environment.background.pending();
    // No background work runs between this call and the checks, so the refusal is delivered before
    // whenHeld returns.
    ASSERT_TRUE(storeLock.whenHeld(write));
    EXPECT_EQ(held, std::optional<bool>(false));
    EXPECT_EQ(error, "Tolvo is locked.");
    EXPECT_FALSE(storeLock.isWaiting());
    EXPECT_EQ(environment.background.pending(), pendingBefore) << "nothing waits on a worker";
    EXPECT_FALSE(deleteEnvironment(context, project, group).deleted);
    VariableViewModel variables(services);
    const auto plain = context.fetch<Variable>().front();
    EXPECT_FALSE(variables.deleteVariable(plain, context).deleted);
    std::optional<VariableViewModel::CopyOutcome> copied;
    // The copy's outcome arrives through the callback, so background work is run before the
    // outcome is checked.
    variables.copyValue(*plain, [&](VariableViewModel::CopyOutcome outcome) { copied = outcome; });
    environment.background.runAll();
    EXPECT_EQ(copied, VariableViewModel::CopyOutcome::refused);
    EXPECT_EQ(QApplication::clipboard()->text(), clipboardBefore);
    // Two variables and three groups, exactly as seeded: neither delete went through.
    EXPECT_EQ(context.fetch<Variable>().size(), 2U);
    EXPECT_EQ(project->groups().size(), 3U);

    environment.app->authManager().setUnlocked(true);
    ASSERT_FALSE(state().isLocked());
    EXPECT_TRUE(services.clipboard->copyToClipboard(plainValue));
    EXPECT_EQ(QApplication::clipboard()->text(), plainValue);
    chosen.reset();
    services.fileDialogs->choose(&window(), {}, [&](const std::optional<QString>& path) { chosen = path; });
    EXPECT_EQ(chosen, std::optional<std::optional<QString>>(savePath));
    held.reset();
    // Unlocked, the write is granted, again without any background run in between.
    ASSERT_TRUE(storeLock.whenHeld(write));
    EXPECT_EQ(held, std::optional<bool>(true));
}

// Runs the locked test once for each of the three screens; caseName appends each case's name to
// the test's name.
INSTANTIATE_TEST_SUITE_P(Screens, LockedApplicationTest,
                         ::testing::Values(LockCase{"variablesList", Screen::variablesList},
                                           LockCase{"exportWithSecrets", Screen::exportWithSecrets},
                                           LockCase{"shareDialog", Screen::shareDialog}),
                         caseName);

} // namespace
} // namespace tolvo::app
