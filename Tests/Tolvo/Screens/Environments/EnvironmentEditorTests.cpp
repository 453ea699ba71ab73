/*
 * Widget tests for the environment editor page and its view model, covering viewing a default
 * environment, adding, renaming, deleting and refusing bad names. Each test starts the screen
 * harness, builds a project with makeFixture, and opens the editor on the page stack with
 * openEditor. A null group opens the editor in add mode, and an existing group opens it for
 * editing or viewing. The tests drive the editor through the toolbar actions, the name field and
 * the icon grid, or call the view model directly. They then check the stored model, the scripted
 * alerts, the stack depth and the background queue.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Answered.hpp"
#include "RefusedTexts.hpp"
#include "TypedText.hpp"
#include "ScreenTestSupport.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorPage.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorViewModel.hpp"
#include "Tolvo/Screens/Environments/EnvironmentIconGrid.hpp"

namespace tolvo::app {
namespace {

using testing::environmentNamed;
using testing::findByName;
using testing::makeProject;

// A project with the defaults and the user's environments "staging" (order 3) and "qa" (order 4).
struct Fixture {
    // The project every test edits; the fixture saves it with its default environments already
    // attached.
    std::shared_ptr<Project> project;
    // development is one of the project's defaults, found by name; staging and qa are user
    // environments.
    std::shared_ptr<EnvironmentGroup> development, staging, qa;
};

// Saves before returning so each test starts with hasChanges() false, which many of them later
// assert still holds.
Fixture makeFixture(ModelContext& context) {
    Fixture f;
    f.project = makeProject(context, "web", 0).project;
    f.development = environmentNamed(*f.project, "development");
    f.staging = EnvironmentGroup::create("staging", "folder.fill", 3, false);
    f.staging->setProject(f.project);
    f.qa = EnvironmentGroup::create("qa", "testtube.2", 4, false);
    f.qa->setProject(f.project);
    context.save();
    return f;
}

// Creates a variable with the value "value" in the given environment ids, then links and saves it;
// secret only sets the flag, and tests store any keychain value themselves.
std::shared_ptr<Variable> addVariable(ModelContext& context, const Fixture& f, const std::string& key,
                                      std::set<Uuid> environments, bool secret = false) {
    auto variable = Variable::create(key, "value", secret, std::nullopt, 0, environments, f.project->id());
    variable->setProject(f.project);
    context.save();
    return variable;
}

// Adds editor helpers on top of the screen harness, which owns the context, stack, alerts and
// background queue.
class EnvironmentEditorTest : public testing::ScreenTest {
protected:
    // Without a group the page opens in add mode, shown by "Nuevo Entorno"; with a group it edits
    // or views that group.
    EnvironmentEditorPage* openEditor(const std::shared_ptr<Project>& project,
                                      std::shared_ptr<EnvironmentGroup> group = nullptr) {
        return open<EnvironmentEditorPage>(EnvironmentRoute::environmentEditor(project, std::move(group)));
    }
    // Clearing first makes each typed case replace the last one instead of appending to it.
    static void type(EnvironmentEditorPage* page, const QString& text) {
        auto* field = findByName<QLineEdit>(page, "environmentNameField");
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Lists the grid's icon symbols in display order, or only the cells drawn as selected when
    // selectedOnly is true.
    static QStringList cells(EnvironmentEditorPage* page, bool selectedOnly = false) {
        QStringList icons;
        for (IconButton* button : findByName<EnvironmentIconGrid>(page, "environmentIconGrid")->buttons())
            if (!selectedOnly || button->isSelected()) icons << button->symbol();
        return icons;
    }
};

TEST_F(EnvironmentEditorTest, ADefaultEnvironmentIsOnlyShownWithCerrar) {
    start();
    auto f = makeFixture(context());
    EnvironmentEditorPage* page = openEditor(f.project, f.development);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbarTexts(), (QStringList{"Ver Entorno", "Cerrar"}));
    EXPECT_EQ(page->confirmAction(), nullptr);
    EXPECT_EQ(findByName<QLabel>(page, "defaultEnvironmentTitle")->text(), "Entorno predeterminado");
    EXPECT_EQ(findByName<QLabel>(page, "defaultEnvironmentMessage")->text(), "Este entorno no se puede modificar ni eliminar");
    EXPECT_EQ(findByName<QLabel>(page, "environmentNameLabel")->text(), "Nombre");
    EXPECT_EQ(findByName<QLabel>(page, "environmentNameValue")->text(), "development");
    EXPECT_EQ(findByName<QLabel>(page, "environmentIconSectionHeader")->accessibleName(), "Icono");
    EXPECT_EQ(findByName<QLabel>(page, "environmentDefaultIconLabel")->text(), "Icono predeterminado");
    EXPECT_EQ(findByName<QLabel>(page, "environmentDefaultIcon")->accessibleName(), "Hammer");
    // Nothing on the page can change it.
    EXPECT_EQ(page->findChild<QLineEdit*>("environmentNameField"), nullptr);
    EXPECT_EQ(page->findChild<EnvironmentIconGrid*>(), nullptr);
    EXPECT_EQ(page->findChild<QPushButton*>("deleteEnvironmentButton"), nullptr);
    EXPECT_TRUE(findByName<QLabel>(page, "environmentNameSectionFooter")->text().isEmpty()) << "no examples when viewing";
    // Calls the view model directly to show that the refusal holds without the page's controls,
    // for saving and deleting alike.
    EXPECT_EQ(tolvo::testing::answered<EnvironmentEditorViewModel::Result>([page](auto done) {
                  page->viewModel()->save(done);
              }).outcome,
              EnvironmentEditorViewModel::Outcome::refused);
    EXPECT_EQ(tolvo::testing::answered<EnvironmentEditorViewModel::Result>([page](auto done) {
                  page->viewModel()->deleteEnvironment(done);
              }).outcome,
              EnvironmentEditorViewModel::Outcome::refused);
    // A refusal leaves nothing pending in the context.
    EXPECT_FALSE(context().hasChanges());

    // Cancelling pops the editor, leaving only the root page that start() pushed.
    page->cancelAction()->trigger();
    EXPECT_EQ(stack().depth(), 1);
}

TEST_F(EnvironmentEditorTest, TheGridOffersThreeIconsForTheTypedName) {
    start();
    auto f = makeFixture(context());
    EnvironmentEditorPage* page = openEditor(f.project);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbarTexts(), (QStringList{"Nuevo Entorno", "Cancelar", "Agregar"}));
    EXPECT_EQ(findByName<QLineEdit>(page, "environmentNameField")->placeholderText(), "Nombre del Entorno");
    EXPECT_EQ(findByName<QLabel>(page, "environmentNameSectionFooter")->text(), "Ejemplos: Staging, QA, Hotfix, Local");
    EXPECT_EQ(page->findChild<QPushButton*>("deleteEnvironmentButton"), nullptr) << "nothing to delete yet";

    struct Case {
        QString typed;
        QStringList offered;
        QStringList selected;
    };
    // Matching ignores case, as "PRODUCTION" shows. A new environment's icon starts as
    // "folder.fill", which is stored when nothing is tapped. For that reason only "Staging", whose
    // offer contains it, shows a selected cell.
    const Case cases[] = {
        {"Staging", {"folder.fill", "doc.fill", "tray.fill"}, {"folder.fill"}}, // "Staging" does not contain "stage"
        {"dev", {"hammer.fill", "wrench.fill", "terminal.fill"}, {}},
        {"PRODUCTION", {"shippingbox.fill", "checkmark.seal.fill", "server.rack"}, {}},
        {"QA Hotfix", {"testtube.2", "checkmark.circle.fill", "sparkles"}, {}},
        {"stage", {"eye.fill", "binoculars.fill", "play.fill"}, {}},
    };
    for (const Case& test : cases) {
        type(page, test.typed);
        EXPECT_EQ(cells(page), test.offered) << test.typed.toStdString();
        EXPECT_EQ(cells(page, true), test.selected) << test.typed.toStdString();
    }
    // A chosen icon stays chosen when the name later offers other icons.
    QTest::mouseClick(findByName<IconButton>(page, "environmentIcon_play.fill"), Qt::LeftButton);
    EXPECT_EQ(cells(page, true), QStringList{"play.fill"});
    // "dev" no longer offers "play.fill", so no cell shows it, yet the view model keeps it as the
    // choice.
    type(page, "dev");
    EXPECT_TRUE(cells(page, true).isEmpty());
    EXPECT_EQ(page->viewModel()->selectedIcon(), "play.fill");
    // The keyboard reaches the new cells right after the name.
    const auto nextTabStop = [page](QWidget* from) {
        QWidget* next = from->nextInFocusChain();
        while (next != from && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(page)))
            next = next->nextInFocusChain();
        return next;
    };
    // The grid is one Tab stop (no cell chosen: its first); the arrows move inside it.
    QWidget* first = nextTabStop(findByName(page, "environmentNameField"));
    EXPECT_EQ(first, findByName(page, "environmentIcon_hammer.fill"));
    EXPECT_EQ(qobject_cast<IconButton*>(nextTabStop(first)), nullptr) << "Tab leaves the grid";
    // Key events only move focus once the window is shown and active.
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_TRUE(findByName(page, "environmentIcon_wrench.fill")->hasFocus());
}

TEST_F(EnvironmentEditorTest, ANewEnvironmentIsAddedLastTrimmedAndLowerCased) {
    start();
    auto f = makeFixture(context());
    // Orders 0..4; after deleting order 3 a new one takes the count (4), as an existing one has.
    context().remove(f.staging);
    context().save();

    struct Case {
        QString typed;
        QString tapped;
        std::string storedName;
        std::string storedIcon;
    };
    const Case cases[] = {
        {"  QA Hotfix ", "", "qa hotfix", "folder.fill"},
        {"Local", "tray.fill", "local", "tray.fill"},
    };
    // The order is the group count when the new group is saved. The first case finds 4 groups and
    // gets 4, the same as qa. The second case then finds 5 and gets 5.
    std::int64_t expectedOrder = 4;
    for (const Case& test : cases) {
        EnvironmentEditorPage* page = openEditor(f.project);
        ASSERT_NE(page, nullptr);
        type(page, test.typed);
        EXPECT_TRUE(page->confirmAction()->isEnabled());
        if (!test.tapped.isEmpty())
            QTest::mouseClick(findByName<IconButton>(page, "environmentIcon_" + test.tapped), Qt::LeftButton);
        page->confirmAction()->trigger();
        EXPECT_EQ(stack().depth(), 1);
        // Confirming saves at once and closes the editor, leaving no pending changes.
        EXPECT_FALSE(context().hasChanges());
        auto added = environmentNamed(*f.project, test.storedName);
        ASSERT_NE(added, nullptr) << test.storedName;
        EXPECT_EQ(added->icon(), test.storedIcon);
        EXPECT_EQ(added->order(), expectedOrder++);
        EXPECT_FALSE(added->isDefault());
        EXPECT_EQ(added->project(), f.project);
    }
    // Reloading from the store counts the fixture's five groups, minus staging, plus the two added
    // here: 6.
    restart();
    EXPECT_EQ(context().fetchCount<EnvironmentGroup>(), 6u);
}

TEST_F(EnvironmentEditorTest, ANewEnvironmentsOrderCountsWhatAnotherProgramJustAdded) {
    start();
    // The editor opens while the project has five groups.
    auto f = makeFixture(context()); // orders 0..4
    EnvironmentEditorPage* page = openEditor(f.project);
    type(page, "Local");
    {
        // tolvo-mcp adds one through its own connection, numbered as it numbers: by the count (5).
        ModelContainer other(ModelConfiguration::file(environment.storePath()));
        auto& theirs = other.mainContext();
        auto theirProject = theirs.fetch<Project>().at(0);
        auto hotfix =
            EnvironmentGroup::create("hotfix", "folder.fill", static_cast<std::int64_t>(theirProject->groups().size()), false);
        hotfix->setProject(theirProject);
        theirs.save();
    }
    // Local gets 6, not 5, so the count is taken when saving, after the other program's group, and
    // not when the page opened.
    page->confirmAction()->trigger();
    EXPECT_EQ(stack().depth(), 1);
    const auto local = environmentNamed(*f.project, "local");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->order(), 6) << "counted after the other program's environment, not beside it";
    ASSERT_NE(environmentNamed(*f.project, "hotfix"), nullptr);
    EXPECT_EQ(environmentNamed(*f.project, "hotfix")->order(), 5);
}

TEST_F(EnvironmentEditorTest, BlankNamesCannotBeSavedInEitherMode) {
    start();
    auto f = makeFixture(context());
    // A null group tests add mode and staging tests edit mode.
    for (const auto& group : {std::shared_ptr<EnvironmentGroup>(), f.staging}) {
        EnvironmentEditorPage* page = openEditor(f.project, group);
        for (const QString blank : {"", " ", "\t  \t"}) {
            type(page, blank);
            EXPECT_FALSE(page->confirmAction()->isEnabled());
            // Calling save() directly, past the disabled action, must still neither save nor close
            // the page.
            page->save();
        }
        EXPECT_EQ(stack().topPage(), page);
        page->cancelAction()->trigger();
    }
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(f.staging->name(), "staging");
}

// A name made or renamed here must not hold a control or format character, named in the alert; a
// stored one that is only kept is not judged again.
TEST_F(EnvironmentEditorTest, NamesHoldingControlOrFormatCharactersAreRefusedWhereMade) {
    start();
    auto f = makeFixture(context());
    // Each entry pairs a text holding a forbidden character with the name the error must give it.
    for (const auto& bad : tolvo::testing::forbiddenCharacterTexts()) {
        SCOPED_TRACE(printableKey(bad.text));
        for (const auto& group : {std::shared_ptr<EnvironmentGroup>(), f.staging}) {
            // Built without a page, so the rule is checked in the view model itself, for both
            // adding and renaming.
            EnvironmentEditorViewModel model(context(), nullptr, nullptr, f.project, group);
            model.setName(tolvo::testing::typedText(bad.text));
            const auto result =
                tolvo::testing::answered<EnvironmentEditorViewModel::Result>([&model](auto done) { model.save(done); });
            EXPECT_EQ(result.outcome, EnvironmentEditorViewModel::Outcome::failed);
            EXPECT_TRUE(result.error.startsWith("Invalid environment name '")) << result.error.toStdString();
            EXPECT_TRUE(result.error.contains(QString::fromStdString(bad.named))) << result.error.toStdString();
        }
    }
    EXPECT_FALSE(context().hasChanges());
    // No refused save added a group or renamed staging.
    EXPECT_EQ(f.project->groups().size(), 5u);
    EXPECT_EQ(f.staging->name(), "staging");

    EnvironmentEditorPage* page = openEditor(f.project);
    // Set directly: key clicks cannot type text outside ASCII.
    findByName<QLineEdit>(page, "environmentNameField")->setText(tolvo::testing::typedText("\uFEFFqa"));
    // Answers the error alert so the scripted run can go on.
    alerts().scriptNextAnswer("OK");
    page->confirmAction()->trigger();
    ASSERT_NE(alerts().lastAlert(), nullptr);
    // The quoted name shows the character escaped, followed by its code point and name.
    EXPECT_EQ(alerts().lastAlert()->informativeText,
              "Invalid environment name '\\uFEFFqa': it holds U+FEFF (byte-order mark); names cannot contain control "
              "characters, line breaks or invisible format characters");
    EXPECT_EQ(stack().topPage(), page);
    EXPECT_EQ(f.project->groups().size(), 5u);
    page->cancelAction()->trigger();

    // An environment stored before the rule keeps its name when only its icon changes.
    f.qa->setName("qa\xE2\x80\x8B");
    context().save();
    // Only the icon changes, so the kept name is not judged again and the save succeeds.
    EnvironmentEditorViewModel keeping(context(), nullptr, nullptr, f.project, f.qa);
    keeping.setSelectedIcon("leaf.fill");
    EXPECT_EQ(tolvo::testing::answered<EnvironmentEditorViewModel::Result>([&keeping](auto done) { keeping.save(done); }).outcome,
              EnvironmentEditorViewModel::Outcome::done);
    EXPECT_EQ(f.qa->icon(), "leaf.fill");
}

TEST_F(EnvironmentEditorTest, EditingRenamesAndKeepsAnIconOutsideTheSuggestions) {
    start();
    auto f = makeFixture(context());
    EnvironmentEditorPage* page = openEditor(f.project, f.qa); // "qa" with "testtube.2"
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbarTexts(), (QStringList{"Editar Entorno", "Cancelar", "Guardar"}));
    EXPECT_EQ(findByName<QPushButton>(page, "deleteEnvironmentButton")->text(), "Eliminar Entorno");
    EXPECT_EQ(findByName<QLabel>(page, "deleteEnvironmentSectionFooter")->text(),
              QString::fromUtf8("Las variables se mantendr\u00E1n en otros entornos"));
    EXPECT_EQ(cells(page, true), QStringList{"testtube.2"});

    type(page, "Production Mirror"); // offers the "prod" icons, none of which is "testtube.2"
    EXPECT_TRUE(cells(page, true).isEmpty());
    // The confirmation names the environment as stored, not as typed.
    EXPECT_EQ(page->viewModel()->deleteConfirmationTitle(), "Eliminar 'qa'?");
    page->confirmAction()->trigger();
    EXPECT_EQ(stack().depth(), 1);
    // The rename is lower-cased like a new name; the typed spaces inside are kept.
    EXPECT_EQ(f.qa->name(), "production mirror");
    // No cell was tapped, so the icon stays the one qa had, although the grid no longer offers it.
    EXPECT_EQ(f.qa->icon(), "testtube.2");
    // Renaming does not renumber the group.
    EXPECT_EQ(f.qa->order(), 4);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(EnvironmentEditorTest, DeletingKeepsSharedVariablesElsewhereAndRemovesSecretsOnlyAfterTheSave) {
    start();
    auto f = makeFixture(context());
    // Only SHARED and ONLY_STAGING are secret. SHARED also lives in development, so it should
    // survive the deletion with one environment.
    auto shared = addVariable(context(), f, "SHARED", {f.staging->id(), f.development->id()}, true);
    auto only = addVariable(context(), f, "ONLY_STAGING", {f.staging->id()}, true);
    auto plain = addVariable(context(), f, "PLAIN_STAGING", {f.staging->id()});
    auto other = addVariable(context(), f, "OTHER", {f.qa->id()});
    // Linked to the project but without its identifier yet: the deletion finds it all the same.
    auto unrepaired = addVariable(context(), f, "UNREPAIRED", {f.staging->id(), f.qa->id()});
    unrepaired->setProjectID(std::string());
    context().save();
    // Only the two secret variables get keychain values.
    for (const auto& variable : {shared, only}) environment.keychain.save("s3cret", variable->id());

    EnvironmentEditorPage* page = openEditor(f.project, f.staging);
    ASSERT_NE(page, nullptr);
    alerts().scriptNextAnswer("Eliminar");
    // The click raises the confirmation alert, which takes the scripted "Eliminar".
    QTest::mouseClick(findByName<QPushButton>(page, "deleteEnvironmentButton"), Qt::LeftButton);

    const AlertRequest* alert = alerts().lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Eliminar 'staging'?");
    EXPECT_EQ(alert->informativeText,
              QString::fromUtf8("Las variables que solo existen en este entorno se eliminar\u00E1n. Las variables compartidas se "
                                "mantendr\u00E1n en otros entornos."));
    EXPECT_EQ(alert->buttonTexts(), (QStringList{"Cancelar", "Eliminar"}));

    EXPECT_EQ(stack().depth(), 1) << "the editor closed";
    EXPECT_FALSE(context().hasChanges()) << "saved at once";
    // The deleted group may be marked deleted or detached from its context, and either passes.
    EXPECT_TRUE(f.staging->isDeleted() || f.staging->modelContext() == nullptr);
    // SHARED loses only staging; with one environment left it is no longer shared.
    EXPECT_EQ(shared->environments(), std::set<Uuid>{f.development->id()});
    EXPECT_FALSE(shared->isShared());
    EXPECT_EQ(unrepaired->environments(), std::set<Uuid>{f.qa->id()});
    EXPECT_EQ(other->environments(), std::set<Uuid>{f.qa->id()});
    // Variables whose only environment was staging are removed, whether secret or not.
    EXPECT_EQ(only->modelContext(), nullptr);
    EXPECT_EQ(plain->modelContext(), nullptr);

    // The deleted secret's value goes in the background, after the save; the kept one stays.
    EXPECT_TRUE(environment.keychain.exists(only->id()));
    // The one queued job removes ONLY_STAGING's keychain value; SHARED's value is left.
    ASSERT_EQ(background.pending(), 1);
    background.runAll();
    EXPECT_FALSE(environment.keychain.exists(only->id()));
    EXPECT_TRUE(environment.keychain.exists(shared->id()));

    // After the reload: five groups minus staging leaves 4, and five variables minus the two
    // staging-only ones leaves 3.
    restart();
    EXPECT_EQ(context().fetchCount<EnvironmentGroup>(), 4u);
    EXPECT_EQ(context().fetchCount<Variable>(), 3u);
}

TEST_F(EnvironmentEditorTest, CancellingTheDeletionChangesNothing) {
    start();
    auto f = makeFixture(context());
    addVariable(context(), f, "ONLY_STAGING", {f.staging->id()});
    EnvironmentEditorPage* page = openEditor(f.project, f.staging);
    // The first round answers "Cancelar"; the second dismisses the alert without a button, and
    // neither may delete.
    for (const bool dismiss : {false, true}) {
        if (dismiss)
            alerts().scriptNextDismissal();
        else
            alerts().scriptNextAnswer("Cancelar");
        page->requestDelete();
    }
    EXPECT_EQ(stack().topPage(), page);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(context().fetchCount<Variable>(), 1u);
    EXPECT_FALSE(f.staging->isDeleted());
}

TEST_F(EnvironmentEditorTest, FailuresAreRolledBackSaidAndTheEditorStays) {
    start();
    auto f = makeFixture(context());
    auto only = addVariable(context(), f, "ONLY_STAGING", {f.staging->id()}, true);
    environment.keychain.save("s3cret", only->id());

    // Adding.
    EnvironmentEditorPage* page = openEditor(f.project);
    type(page, "Local");
    // Makes the next save fail so the add path must roll back and report the error.
    context().failNextSave();
    alerts().scriptNextAnswer("OK");
    page->confirmAction()->trigger();
    ASSERT_NE(alerts().lastAlert(), nullptr);
    EXPECT_EQ(alerts().lastAlert()->title, "No se pudo guardar el entorno");
    EXPECT_FALSE(alerts().lastAlert()->informativeText.isEmpty());
    EXPECT_EQ(stack().topPage(), page);
    // The rollback removed the unsaved group, so the count is still the fixture's five.
    EXPECT_EQ(f.project->groups().size(), 5u);
    EXPECT_FALSE(context().hasChanges());
    page->cancelAction()->trigger();

    // Deleting.
    page = openEditor(f.project, f.staging);
    // Two answers are queued in order: "Eliminar" confirms the deletion, then "OK" closes the
    // error alert.
    context().failNextSave();
    alerts().scriptNextAnswer("Eliminar");
    alerts().scriptNextAnswer("OK");
    page->requestDelete();
    EXPECT_EQ(alerts().lastAlert()->title, "No se pudo eliminar el entorno");
    EXPECT_EQ(stack().topPage(), page);
    EXPECT_FALSE(f.staging->isDeleted());
    EXPECT_NE(only->modelContext(), nullptr);
    EXPECT_EQ(only->environments(), std::set<Uuid>{f.staging->id()});
    // The keychain job is queued only after a successful save, so a failed deletion leaves the
    // secret value in place.
    EXPECT_EQ(background.pending(), 0) << "no secret goes when the deletion was not saved";
    EXPECT_TRUE(environment.keychain.exists(only->id()));
}

TEST_F(EnvironmentEditorTest, DeletingClosesEveryPageShowingTheEnvironment) {
    start();
    auto f = makeFixture(context());
    stack().pushRoute(ProjectRoute::environmentsList(f.project));
    Page* list = stack().topPage();
    stack().pushRoute(EnvironmentRoute::variablesList(f.project, f.staging));
    stack().pushRoute(VariableRoute::variableEditor(f.project, f.staging, nullptr));
    EnvironmentEditorPage* page = openEditor(f.project, f.staging);
    // The stack holds the root, the environment list, staging's variable list, a new-variable
    // editor and this editor.
    ASSERT_EQ(stack().depth(), 5);

    alerts().scriptNextAnswer("Eliminar");
    page->requestDelete();
    // Every page tied to staging is popped, leaving the root and the environment list.
    EXPECT_EQ(stack().depth(), 2);
    EXPECT_EQ(stack().topPage(), list);
}

TEST_F(EnvironmentEditorTest, AnEnvironmentDeletedByAnotherProgramClosesItsPages) {
    start();
    window().show();
    auto f = makeFixture(context());
    stack().pushRoute(ProjectRoute::environmentsList(f.project));
    Page* list = stack().topPage();
    stack().pushRoute(EnvironmentRoute::variablesList(f.project, f.qa));
    ASSERT_NE(openEditor(f.project, f.qa), nullptr);

    ModelContainer other(ModelConfiguration::file(environment.storePath()));
    auto& theirs = other.mainContext();
    // Finds qa by name, since the other context holds its own copies of the groups.
    for (const auto& group : theirs.fetch<EnvironmentGroup>())
        if (group->name() == "qa") theirs.remove(group);
    theirs.save();
    // Merging the other context's save into this one closes the editor and qa's variable list,
    // leaving the root and the list.
    mergeOtherProgramsChanges();
    EXPECT_EQ(stack().depth(), 2);
    EXPECT_EQ(stack().topPage(), list);
}

} // namespace
} // namespace tolvo::app
