/*
 * Tests for the project editor, covering the view model on its own without widgets and the page
 * opened on the navigation stack by the shared screen fixture. The view-model tests check how
 * typed names are normalised before storing. They also check that save answers through a callback
 * with a refused, saved or failed outcome, and that a new project comes with three environment
 * groups. The page tests type into the name field, click icon cells and trigger confirm, cancel or
 * back, then read the store, often after restart() so values come from disk. Failure paths use
 * failNextSave and scripted alert answers. The last test holds the SQLite write lock from a second
 * connection to show that the save moves to a background worker.
 */
#include <chrono>
#include <filesystem>

#include <sqlite3.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Answered.hpp"
#include "Platform/Sqlite.hpp"
#include "RefusedTexts.hpp"
#include "ScreenTestSupport.hpp"
#include "TypedText.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorPage.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectIconGrid.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;
using testing::makeProject;

TEST(ProjectEditorViewModelTest, NamesAreStoredWithoutEndBlanksAndInLowerCase) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Each row pairs raw input with the expected stored form: blanks at both ends go, including
    // the no-break and em spaces, but the newline in " web\n" is kept, and a name of blanks only
    // becomes empty.
    const Case cases[] = {
        {"  My App ", "my app"},
        {"\tQA Hotfix\t", "qa hotfix"},
        {"\u00A0\u00C9T\u00C9\u2003", "\u00E9t\u00E9"}, // Unicode spaces go, accented capitals lower
        {" web\n", "web\n"},                            // a line break is no blank
        {" \t ", ""},
    };
    // Both editors are checked against one table, so project and environment names follow the same
    // rule.
    for (const Case& test : cases) {
        const QString typed = QString::fromUtf8(test.typed);
        EXPECT_EQ(ProjectEditorViewModel::storedName(typed), QString::fromUtf8(test.stored)) << test.typed;
        EXPECT_EQ(EnvironmentEditorViewModel::storedName(typed), QString::fromUtf8(test.stored)) << test.typed;
    }
}

TEST(ProjectEditorViewModelTest, CreatesWithoutAnyWidget) {
    ModelContainer container(ModelConfiguration::inMemory());
    auto& context = container.mainContext();
    // Only a context is given and the other two arguments are nullptr, so this drives a full
    // create with no page behind it.
    ProjectEditorViewModel model(context, nullptr, nullptr);
    EXPECT_EQ(model.title(), "New Project");
    EXPECT_EQ(model.confirmTitle(), "Create");
    EXPECT_FALSE(model.canSave());
    // An empty name is refused before any write, which is a different outcome from failed.
    EXPECT_EQ(tolvo::testing::answered<ProjectEditorViewModel::SaveResult>([&model](auto done) { model.save(done); }).outcome,
              ProjectEditorViewModel::SaveOutcome::refused);
    model.setName(" Api ");
    model.setSelectedIcon("leaf.fill");
    // The preview keeps the text exactly as typed; trimming and lower-casing only happen to the
    // stored copy.
    EXPECT_EQ(model.previewName(), " Api ");
    EXPECT_EQ(tolvo::testing::answered<ProjectEditorViewModel::SaveResult>([&model](auto done) { model.save(done); }).outcome,
              ProjectEditorViewModel::SaveOutcome::saved);
    ASSERT_NE(model.savedProject(), nullptr);
    EXPECT_EQ(model.savedProject()->name(), "api");
    EXPECT_EQ(model.savedProject()->icon(), "leaf.fill");
    // The three environment groups are created together with the project in the same save.
    EXPECT_EQ(model.savedProject()->groups().size(), 3u);
    // No pending changes means save committed, rather than only inserting.
    EXPECT_FALSE(context.hasChanges());
}

// A name made or renamed here must not hold a control or format character; a stored one that is only
// kept is not judged again, so a project stored before the rule can still get another icon.
TEST(ProjectEditorViewModelTest, NamesHoldingControlOrFormatCharactersAreRefusedWhereMade) {
    ModelContainer container(ModelConfiguration::inMemory());
    auto& context = container.mainContext();
    auto kept = Project::create("web", "#8E8E93", "folder.fill");
    context.insert(kept);
    // Inserted straight through the context, so the editor's name rule never sees it; this makes a
    // project whose stored name the editor would refuse.
    auto old = Project::create("old\xE2\x80\x8B", "#8E8E93", "folder.fill");
    context.insert(old);
    context.save();
    for (const auto& bad : tolvo::testing::forbiddenCharacterTexts()) {
        SCOPED_TRACE(printableKey(bad.text));
        // Each forbidden text is tried twice: as a new project (empty pointer) and as a rename of
        // the kept one.
        for (const auto& project : {std::shared_ptr<Project>(), kept}) {
            ProjectEditorViewModel model(context, nullptr, project);
            model.setName(tolvo::testing::typedText(bad.text));
            const auto result =
                tolvo::testing::answered<ProjectEditorViewModel::SaveResult>([&model](auto done) { model.save(done); });
            // Bad characters give failed with an error text, while a blank name gives refused.
            EXPECT_EQ(result.outcome, ProjectEditorViewModel::SaveOutcome::failed);
            EXPECT_TRUE(result.error.startsWith("Invalid project name '")) << result.error.toStdString();
            EXPECT_TRUE(result.error.contains(QString::fromStdString(bad.named))) << result.error.toStdString();
            // After a refusal neither a half-made project nor a half-applied rename may remain
            // pending.
            EXPECT_FALSE(context.hasChanges());
        }
    }
    EXPECT_EQ(context.fetchCount<Project>(), 2u);
    // The rename attempts never reached the object itself.
    EXPECT_EQ(kept->name(), "web");

    ProjectEditorViewModel keeping(context, nullptr, old);
    // Only the icon is changed and the name is never set, so the old name is not judged again.
    keeping.setSelectedIcon("leaf.fill");
    EXPECT_EQ(tolvo::testing::answered<ProjectEditorViewModel::SaveResult>([&keeping](auto done) { keeping.save(done); }).outcome,
              ProjectEditorViewModel::SaveOutcome::saved);
    EXPECT_EQ(old->icon(), "leaf.fill");
}

class ProjectEditorTest : public testing::ScreenTest {
protected:
    // A null project opens the editor for a new project; a given one opens it for editing.
    ProjectEditorPage* openEditor(std::shared_ptr<Project> project = nullptr) {
        return open<ProjectEditorPage>(ProjectRoute::projectEditor(std::move(project)));
    }
    // Clearing first makes each call replace the field's text instead of appending to it.
    static void type(ProjectEditorPage* page, const QString& text) {
        auto* field = findByName<QLineEdit>(page, "projectNameField");
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Returns the symbols of the selected cells, so an empty list means no cell is selected and
    // more than one would mean a double selection.
    static QStringList selectedCells(ProjectEditorPage* page) {
        QStringList selected;
        for (IconButton* cell : findByName<ProjectIconGrid>(page, "projectIconGrid")->cells())
            if (cell->isSelected()) selected << cell->symbol();
        return selected;
    }
};

TEST_F(ProjectEditorTest, ANewProjectNeedsANameThatIsNotBlank) {
    start();
    ProjectEditorPage* page = openEditor();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbarTexts(), (QStringList{"New Project", "Cancel", "Create"}));
    EXPECT_EQ(findByName<QLabel>(page, "projectNameSectionHeader")->accessibleName(), "Name");
    EXPECT_EQ(findByName<QLabel>(page, "projectIconSectionHeader")->accessibleName(), "Icon");
    EXPECT_EQ(findByName<QLabel>(page, "projectPreviewSectionHeader")->accessibleName(), "Preview");
    EXPECT_EQ(findByName<QLineEdit>(page, "projectNameField")->placeholderText(), "Project Name");
    EXPECT_EQ(findByName<QLabel>(page, "projectPreviewName")->text(), "Project Name") << "the preview's stand-in name";

    struct Case {
        QString typed;
        bool enabled;
    };
    // Names made only of spaces or tabs keep Create disabled; any visible character enables it.
    const Case cases[] = {{"", false}, {"   ", false}, {"\t \t", false}, {" a ", true}, {"x", true}};
    for (const Case& test : cases) {
        type(page, test.typed);
        EXPECT_EQ(page->confirmAction()->isEnabled(), test.enabled) << test.typed.toStdString();
    }
    // A blank name is refused by the save itself too.
    type(page, "  ");
    // Calling save directly goes around the disabled action, so this checks the guard inside save
    // itself.
    page->save();
    EXPECT_EQ(context().fetchCount<Project>(), 0u);
    // A refused save leaves the editor on top of the stack.
    EXPECT_EQ(stack().topPage(), page);
}

TEST_F(ProjectEditorTest, CreatingStoresTheTrimmedLowerCasedNameWithTheThreeDefaultEnvironments) {
    start();
    ProjectEditorPage* page = openEditor();
    ASSERT_NE(page, nullptr);
    // The grid holds 21 icons, and a new project starts with folder.fill selected.
    EXPECT_EQ(ProjectEditorViewModel::icons().size(), 21);
    EXPECT_EQ(selectedCells(page), QStringList{"folder.fill"});

    type(page, "  My App ");
    EXPECT_EQ(findByName<QLabel>(page, "projectPreviewName")->text(), "  My App ") << "the preview shows the name as typed";
    QTest::mouseClick(findByName<IconButton>(page, "projectIcon_bolt.fill"), Qt::LeftButton);
    EXPECT_EQ(selectedCells(page), QStringList{"bolt.fill"});
    // The preview icon takes the selected symbol's spoken name.
    EXPECT_EQ(findByName<QLabel>(page, "projectPreviewIcon")->accessibleName(), "Lightning Bolt");

    page->confirmAction()->trigger();
    // Depth 1 means only the root page is left after saving.
    EXPECT_EQ(stack().depth(), 1) << "the editor closes after saving";
    EXPECT_FALSE(context().hasChanges()) << "saved at once";

    // Restarting reopens the same store, so the checks below read what was written to disk.
    restart();
    const auto projects = context().fetch<Project>();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]->name(), "my app");
    EXPECT_EQ(projects[0]->icon(), "bolt.fill");
    // A new project gets the fixed colour #8E8E93; the editor offers no colour choice.
    EXPECT_EQ(projects[0]->colorHex(), "#8E8E93");
    const auto environments =
        context().fetch<EnvironmentGroup>({.sortBy = {SortDescriptor<EnvironmentGroup>::by(&EnvironmentGroup::order)}});
    ASSERT_EQ(environments.size(), 3u);
    const char* names[] = {"development", "preview", "production"};
    const char* icons[] = {"hammer.fill", "eye.fill", "shippingbox.fill"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(environments[i]->name(), names[i]);
        EXPECT_EQ(environments[i]->icon(), icons[i]);
        EXPECT_EQ(environments[i]->order(), static_cast<std::int64_t>(i));
        EXPECT_TRUE(environments[i]->isDefault());
        EXPECT_EQ(environments[i]->project(), projects[0]);
    }
}

TEST_F(ProjectEditorTest, EditingRenamesLowerCasesAndResetsTheColourOnly) {
    start();
    // Made with two variables, as the final count shows, then given a colour and an icon that the
    // editor does not offer.
    auto made = makeProject(context(), "Web App", 2);
    made.project->setColorHex("#FF0000");
    made.project->setIcon("custom.symbol");
    context().save();

    ProjectEditorPage* page = openEditor(made.project);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbarTexts(), (QStringList{"Edit Project", "Cancel", "Save"}));
    EXPECT_EQ(findByName<QLineEdit>(page, "projectNameField")->text(), "Web App");
    // custom.symbol is not one of the grid's icons.
    EXPECT_TRUE(selectedCells(page).isEmpty()) << "an icon outside the grid selects no cell";
    EXPECT_EQ(findByName<QLabel>(page, "projectPreviewIcon")->accessibleName(), "Folder")
        << "an unknown symbol is drawn, and named, as the default folder";

    // Saved without any change: the name is still lower-cased and the colour still reset, while
    // the icon outside the grid is kept.
    page->confirmAction()->trigger();
    EXPECT_EQ(stack().depth(), 1);
    restart();
    const auto project = context().fetch<Project>().at(0);
    EXPECT_EQ(project->name(), "web app");
    EXPECT_EQ(project->colorHex(), "#8E8E93");
    EXPECT_EQ(project->icon(), "custom.symbol");
    EXPECT_EQ(context().fetchCount<EnvironmentGroup>(), 3u) << "environments untouched";
    EXPECT_EQ(context().fetchCount<Variable>(), 2u) << "variables untouched";
}

TEST_F(ProjectEditorTest, CancelAndBackWriteNothing) {
    start();
    auto made = makeProject(context(), "web", 0);
    struct Case {
        std::shared_ptr<Project> project;
        bool back;
    };
    // Four runs: a new or an existing project, each left by Cancel and by the stack's back action.
    for (const Case& test : {Case{nullptr, false}, Case{nullptr, true}, Case{made.project, false}, Case{made.project, true}}) {
        ProjectEditorPage* page = openEditor(test.project);
        ASSERT_NE(page, nullptr);
        type(page, "Changed");
        QTest::mouseClick(findByName<IconButton>(page, "projectIcon_star.fill"), Qt::LeftButton);
        if (test.back)
            stack().backAction()->trigger();
        else
            page->cancelAction()->trigger();
        EXPECT_EQ(stack().depth(), 1);
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(context().fetchCount<Project>(), 1u);
        EXPECT_EQ(context().fetchCount<EnvironmentGroup>(), 3u);
        // The typed name and the clicked icon never reached the stored object.
        EXPECT_EQ(made.project->name(), "web");
        EXPECT_EQ(made.project->icon(), "folder.fill");
    }
}

TEST_F(ProjectEditorTest, AFailedSaveIsRolledBackSaidInAnAlertAndTheEditorStays) {
    start();
    // The first pass fails a create and the second fails a rename of an existing project.
    for (const bool existing : {false, true}) {
        std::shared_ptr<Project> project = existing ? makeProject(context(), "kept", 0).project : nullptr;
        const std::size_t projectsBefore = context().fetchCount<Project>();
        ProjectEditorPage* page = openEditor(project);
        type(page, "New Name");
        // Only the next save fails, so the retry below goes through.
        context().failNextSave();
        // The error alert is answered OK so the test does not block on it.
        alerts().scriptNextAnswer("OK");
        page->confirmAction()->trigger();

        ASSERT_NE(alerts().lastAlert(), nullptr);
        EXPECT_EQ(alerts().lastAlert()->title, "Could Not Save Project");
        EXPECT_FALSE(alerts().lastAlert()->informativeText.isEmpty()) << "the error's text";
        EXPECT_EQ(stack().topPage(), page) << "the editor stays open";
        EXPECT_FALSE(context().hasChanges()) << "rolled back";
        EXPECT_EQ(context().fetchCount<Project>(), projectsBefore);
        if (project) {
            EXPECT_EQ(project->name(), "kept");
        }

        // What was typed is still there: a second try saves.
        page->confirmAction()->trigger();
        EXPECT_EQ(stack().depth(), 1);
    }
    // The first pass creates "New Name" and the second renames "kept", giving two projects with
    // three groups each, six in all.
    EXPECT_EQ(context().fetchCount<Project>(), 2u);
    EXPECT_EQ(context().fetchCount<EnvironmentGroup>(), 6u);
}

TEST_F(ProjectEditorTest, ANameHoldingAFormatCharacterIsRefusedInAnAlertAndTheEditorStays) {
    start();
    ProjectEditorPage* page = openEditor();
    // Set directly: key clicks cannot type text outside ASCII.
    findByName<QLineEdit>(page, "projectNameField")->setText(QString::fromUtf8("web\u202Eprod"));
    alerts().scriptNextAnswer("OK");
    page->confirmAction()->trigger();
    ASSERT_NE(alerts().lastAlert(), nullptr);
    // The refused character is shown escaped in the name and then named by its code point.
    EXPECT_EQ(alerts().lastAlert()->informativeText,
              "Invalid project name 'web\\u202Eprod': it holds U+202E (right-to-left override); names cannot contain control "
              "characters, line breaks or invisible format characters");
    EXPECT_EQ(stack().topPage(), page);
    EXPECT_EQ(context().fetchCount<Project>(), 0u);
}

TEST_F(ProjectEditorTest, TheEditorOfAProjectDeletedByAnotherProgramCloses) {
    start();
    window().show();
    auto made = makeProject(context(), "web", 0);
    stack().pushRoute(ProjectRoute::environmentsList(made.project));
    ASSERT_NE(openEditor(made.project), nullptr);
    // Three pages: the root list, the environments list and this editor.
    ASSERT_EQ(stack().depth(), 3);

    // A second container over the same file acts as the other program.
    ModelContainer other(ModelConfiguration::file(environment.storePath()));
    auto& theirs = other.mainContext();
    theirs.remove(theirs.fetch<Project>().at(0));
    theirs.save();
    mergeOtherProgramsChanges();
    // Both pages of the deleted project close, leaving only the root.
    EXPECT_EQ(stack().depth(), 1);
}

} // namespace
} // namespace tolvo::app

namespace tolvo::app {
namespace {

// Another program (tolvo-mcp) in the middle of a write: it holds the store's write lock until told.
class OtherWriter {
public:
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so other connections can read but cannot
    // write until finish().
    explicit OtherWriter(const std::filesystem::path& store)
        : connection_(platform::SqliteDatabase::open(store.string(), SQLITE_OPEN_READWRITE)) {
        connection_.execute("BEGIN IMMEDIATE");
    }
    // Rolling back releases the lock without writing anything.
    void finish() { connection_.execute("ROLLBACK"); }

private:
    platform::SqliteDatabase connection_;
};

// "Create" while another program holds the store's write lock: the press returns at once (the
// window never waits for the lock), the page says it waits, and once the other program is done the
// project is created and the page closes. Before, the press froze the window for the store's whole
// busy timeout and then failed.
TEST_F(ProjectEditorTest, CreateWaitsForAnotherProgramsWriteWithoutFreezingTheWindow) {
    start();
    ProjectEditorPage* page = openEditor();
    type(page, "api");
    // The lock is taken after typing and before the press, so only the save itself meets it.
    OtherWriter other(environment.storePath());

    const auto pressed = std::chrono::steady_clock::now();
    page->confirmAction()->trigger();
    // The press must return in under a second even though the lock is held.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1)) << "the press did not wait for the lock";
    EXPECT_EQ(stack().topPage(), page);
    EXPECT_TRUE(alerts().recordedAlerts().empty());
    // Nothing is written while the lock is held, and no alert reports a failure.
    EXPECT_EQ(context().fetchCount<Project>(), 0u);
    auto* banner = findByName<QWidget>(page, "storeWaitBanner");
    EXPECT_TRUE(banner->isVisibleTo(page)) << "the page says that it waits";
    EXPECT_EQ(banner->accessibleName(), "Another program is saving to Tolvo\u2019s data. Waiting for it to finish\u2026");
    // Exactly one background job is queued, waiting on the lock.
    EXPECT_EQ(background.pending(), 1) << "a worker waits for the lock";

    other.finish();
    // With the lock released, running the queued job lets the create go through and its result
    // close the page.
    background.runAll();
    EXPECT_EQ(context().fetchCount<Project>(), 1u);
    EXPECT_NE(stack().topPage(), page) << "saved: the editor closed";
}

} // namespace
} // namespace tolvo::app
