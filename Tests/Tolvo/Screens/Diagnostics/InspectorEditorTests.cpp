/*
 * Tests the inspector's variable editor, both its view model and its sheet, over the problem
 * fixture plus a second project, "Api", with its own default environments. Each editor is given
 * the context, the background work, a variable, and every project and environment fetched when it
 * is made. The tests check what the sheet shows, which environment toggles are enabled, how a save
 * joins identifiers, and which saves are refused with nothing written. They also check what
 * happens when another connection changes or deletes the variable before a save, and how Cancel, a
 * failed save, the Return key and a long project name behave.
 */
#include "DiagnosticsTestSupport.hpp"
#include "RefusedTexts.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Answered.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorSheet.hpp"
#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorViewModel.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

using testing::DiagnosticsEnvironment;
using testing::labelText;
using testing::ProblemFixture;

class InspectorEditorTest : public ::testing::Test {
protected:
    // f is built from environment, which works because environment is declared first and members
    // are initialised in declaration order.
    InspectorEditorTest() : f(ProblemFixture::make(environment)) {
        // A second project with its own environments, listed after the first.
        other = Project::create("Api", "#000000", "server.rack");
        // Two projects with 3 default environments each, plus the orphan, give the 7 environment
        // toggles counted below.
        context().insert(other);
        EnvironmentGroup::createDefaults(other, &context());
        context().save();
    }

    ModelContext& context() const { return environment.context(); }

    // Turns the editor's callback-based save into a returned SaveOutcome.
    static VariableEditorInspectorViewModel::SaveOutcome saveNow(VariableEditorInspectorViewModel& editor) {
        return tolvo::testing::answered<VariableEditorInspectorViewModel::SaveOutcome>(
            [&editor](auto done) { editor.save(done); });
    }

    // Projects and environments are fetched when the editor is made, so it lists the store as it
    // was at that moment.
    std::unique_ptr<VariableEditorInspectorViewModel> editorFor(const std::shared_ptr<Variable>& variable) {
        return std::make_unique<VariableEditorInspectorViewModel>(
            context(), &environment.background, variable, context().fetch<Project>(), context().fetch<EnvironmentGroup>());
    }

    // Returns nullptr when the project has no group with that name.
    std::shared_ptr<EnvironmentGroup> groupOf(const std::shared_ptr<Project>& project, const std::string& name) const {
        for (const auto& group : project->groups())
            if (group->name() == name) return group;
        return nullptr;
    }

    DiagnosticsEnvironment environment;
    ProblemFixture f;
    std::shared_ptr<Project> other;
};

TEST_F(InspectorEditorTest, ShowsTheRecordWithASecretMaskedAndStartsFromItsLinks) {
    auto sheet = std::make_unique<VariableEditorInspectorSheet>(environment.services(), f.noEnvSecret, context().fetch<Project>(),
                                                                context().fetch<EnvironmentGroup>());
    EXPECT_EQ(sheet->title(), "Editar Variable");
    EXPECT_EQ(labelText(sheet.get(), "editorKeyValue"), "NO_ENV_SECRET");
    // A secret's value is shown as eight bullets, never as its text.
    EXPECT_EQ(labelText(sheet.get(), "editorValueValue"), QString::fromUtf8("••••••••"));
    EXPECT_EQ(labelText(sheet.get(), "editorSecretValue"), QString::fromUtf8("Sí"));
    EXPECT_EQ(labelText(sheet.get(), "rawIDLabel"), QString::fromStdString("ID: " + f.noEnvSecret->id().uuidString()));
    EXPECT_EQ(labelText(sheet.get(), "rawProjectIDLabel"), QString::fromStdString("projectID: " + f.project->id().uuidString()));
    // environmentIDs is an empty string for this variable, which the sheet shows as "(vacío)".
    EXPECT_EQ(labelText(sheet.get(), "rawEnvironmentIDsLabel"), QString::fromUtf8("environmentIDs: (vacío)"));
    auto* picker = testing::findByName<QComboBox>(sheet.get(), "projectPicker");
    // Item 0 is the "Ninguno" choice, and the project linked to the variable starts selected.
    EXPECT_EQ(picker->itemText(0), "Ninguno");
    EXPECT_EQ(picker->currentText(), "Web");

    auto plain = editorFor(f.healthy);
    EXPECT_EQ(plain->valueText(), "value of HEALTHY");
    EXPECT_EQ(plain->secretText(), "No");
    EXPECT_EQ(plain->selectedEnvironmentIDs(), (std::set<Uuid>{f.development->id()}));

    // The toggles of other projects' environments, and of one without a project, are disabled.
    const auto toggles = plain->environmentToggles();
    // Only Web's 3 toggles are enabled. The 3 from Api and the orphan's, which has no project
    // name, are disabled.
    ASSERT_EQ(toggles.size(), 7u);
    for (const auto& toggle : toggles) {
        const bool own = toggle.projectName == "Web";
        EXPECT_EQ(toggle.isEnabled, own) << toggle.name.toStdString();
    }
    // Choosing "Ninguno" enables every toggle.
    plain->setSelectedProjectID(std::nullopt);
    for (const auto& toggle : plain->environmentToggles()) EXPECT_TRUE(toggle.isEnabled);

    // A broken link with an identifier naming a listed project opens with that project chosen.
    f.healthy->setProject(nullptr);
    context().save();
    EXPECT_EQ(editorFor(f.healthy)->selectedProjectID(), f.project->id());
}

TEST_F(InspectorEditorTest, SavesProjectAndEnvironmentsSortedAndJoined) {
    auto editor = editorFor(f.homeless);
    editor->setSelectedProjectID(f.project->id());
    const auto preview = groupOf(f.project, "preview");
    // Development is already on from the record, so the project's environments become development
    // and preview.
    editor->setEnvironmentSelected(preview->id(), true);
    // A toggle of another project stays on but is not kept.
    editor->setEnvironmentSelected(groupOf(other, "production")->id(), true);
    const auto outcome = saveNow(*editor);
    ASSERT_TRUE(outcome.saved);

    // A std::set of strings orders the two identifiers, so the expected text is the smaller one, a
    // comma, then the larger one.
    std::set<std::string> texts{f.development->id().uuidString(), preview->id().uuidString()};
    const std::string expected = *texts.begin() + "," + *texts.rbegin();
    auto stored = environment.secondConnection();
    // Reads the record through a separate connection to confirm what reached the file.
    for (const auto& variable : stored->mainContext().fetch<Variable>()) {
        if (variable->key() != "HOMELESS") continue;
        EXPECT_EQ(variable->environmentIDs(), expected);
        EXPECT_EQ(variable->projectID(), f.project->id().uuidString());
        ASSERT_NE(variable->project(), nullptr);
        EXPECT_EQ(variable->project()->id(), f.project->id());
    }

    // "Ninguno" stores an empty identifier and no link.
    auto none = editorFor(f.homeless);
    none->setSelectedProjectID(std::nullopt);
    ASSERT_TRUE(saveNow(*none).saved);
    EXPECT_EQ(f.homeless->projectID(), "");
    EXPECT_EQ(f.homeless->project(), nullptr);
    // After saving with "Ninguno", the raw line shows the stored empty identifier as "(vacío)".
    EXPECT_EQ(none->rawProjectIDLine(), QString::fromUtf8("projectID: (vacío)"));
}

TEST_F(InspectorEditorTest, RefusesNoEnvironmentOtherProjectsOnlyAndDuplicatesWithTheEditorsMessages) {
    struct Case {
        const char* name;
        std::function<void(VariableEditorInspectorViewModel&)> choose;
        QString description;
        std::optional<QString> suggestion;
    };
    const QString suggestion = QStringLiteral("Edita la variable existente o elige un nombre diferente.");
    // A second HEALTHY of the project in preview and production, to clash with.
    auto clash = Variable::create("HEALTHY", "x", false, std::nullopt, 0,
                                  {groupOf(f.project, "preview")->id(), groupOf(f.project, "production")->id()}, f.project->id());
    clash->setProject(f.project);
    context().save();

    const Case cases[] = {
        {"nothing selected", [&](auto& editor) { editor.setEnvironmentSelected(f.development->id(), false); },
         QStringLiteral("Selecciona al menos un entorno"), std::nullopt},
        {"only another project's environment",
         [&](auto& editor) {
             editor.setEnvironmentSelected(f.development->id(), false);
             editor.setEnvironmentSelected(groupOf(other, "development")->id(), true);
         },
         QStringLiteral("Selecciona al menos un entorno"), std::nullopt},
        {"duplicate in one environment",
         [&](auto& editor) { editor.setEnvironmentSelected(groupOf(f.project, "preview")->id(), true); },
         QStringLiteral("Ya existe una variable con esta clave en 'preview'"), suggestion},
        {"duplicate in several",
         [&](auto& editor) {
             editor.setEnvironmentSelected(groupOf(f.project, "preview")->id(), true);
             editor.setEnvironmentSelected(groupOf(f.project, "production")->id(), true);
         },
         QStringLiteral("Ya existe una variable con esta clave en: preview, production"), suggestion},
    };
    for (const Case& test : cases) {
        // Each case starts from a fresh editor, because every case changes the selection.
        auto editor = editorFor(f.healthy);
        test.choose(*editor);
        const auto outcome = saveNow(*editor);
        EXPECT_FALSE(outcome.saved) << test.name;
        ASSERT_TRUE(outcome.problem.has_value()) << test.name;
        EXPECT_EQ(outcome.problem->description, test.description) << test.name;
        EXPECT_EQ(outcome.problem->suggestion, test.suggestion) << test.name;
        EXPECT_FALSE(context().hasChanges()) << test.name << ": nothing written";
        // The record keeps development alone, as the fixture stored it.
        EXPECT_EQ(f.healthy->environmentIDs(), f.development->id().uuidString()) << test.name;
    }

    // The sheet shows the refusal and stays open.
    environment.alerts.scriptNextAnswer("OK");
    SheetDialog dialog(new VariableEditorInspectorSheet(environment.services(), f.healthy, context().fetch<Project>(),
                                                        context().fetch<EnvironmentGroup>()),
                       nullptr);
    dialog.present();
    // The sheet is the root page of the dialog's navigation stack.
    auto* sheet = static_cast<VariableEditorInspectorSheet*>(dialog.navigationStack()->rootPage());
    sheet->viewModel()->setEnvironmentSelected(groupOf(f.project, "preview")->id(), true);
    sheet->saveAction()->trigger();
    ASSERT_NE(environment.alerts.lastAlert(), nullptr);
    EXPECT_EQ(environment.alerts.lastAlert()->text, "Ya existe una variable con esta clave en 'preview'");
    EXPECT_EQ(environment.alerts.lastAlert()->informativeText, suggestion);
    EXPECT_TRUE(dialog.isVisible());
}

// The inspector cannot rename, but taking a variable into a project makes its key there: a key stored
// before the key rule goes into no project it is not in already, and stays where it is.
TEST_F(InspectorEditorTest, AKeyRefusedWhereKeysAreMadeEntersNoOtherProject) {
    const Uuid dev = f.development->id();
    const Uuid otherDev = groupOf(other, "development")->id();
    // Each refused key is tried as a linked variable moved into Api and as a homeless one moved
    // into Web; both moves take the key into a project it is not in yet.
    for (const auto& bad : tolvo::testing::refusedKeys()) {
        SCOPED_TRACE(printableKey(bad.text));
        auto linked = Variable::create(bad.text, "v", false, std::nullopt, 0, {dev}, f.project->id());
        linked->setProject(f.project);
        auto homeless = Variable::create(bad.text, "v", false, std::nullopt, 0, {dev}, std::nullopt);
        context().insert(homeless);
        context().save();

        for (const auto& variable : {linked, homeless}) {
            auto editor = editorFor(variable);
            // The linked variable moves into Api, and the homeless one into Web.
            editor->setSelectedProjectID(variable == linked ? other->id() : f.project->id());
            editor->setEnvironmentSelected(variable == linked ? otherDev : dev, true);
            const auto outcome = saveNow(*editor);
            EXPECT_FALSE(outcome.saved);
            ASSERT_TRUE(outcome.problem.has_value());
            EXPECT_TRUE(outcome.problem->description.startsWith("Invalid key '")) << outcome.problem->description.toStdString();
            EXPECT_TRUE(outcome.problem->description.contains(QString::fromStdString(bad.named)));
            EXPECT_FALSE(context().hasChanges());
        }
        EXPECT_EQ(linked->project(), f.project);
        EXPECT_EQ(homeless->projectID(), "");

        // Within its own project it may go to other environments, or out of every project.
        auto staying = editorFor(linked);
        staying->setEnvironmentSelected(groupOf(f.project, "preview")->id(), true);
        EXPECT_TRUE(saveNow(*staying).saved);
        auto leaving = editorFor(linked);
        leaving->setSelectedProjectID(std::nullopt);
        EXPECT_TRUE(saveNow(*leaving).saved);
        // Both records are removed and saved so that the next refused key starts from the fixture
        // alone.
        context().remove(linked);
        context().remove(homeless);
        context().save();
    }
}

TEST_F(InspectorEditorTest, TheDuplicateCheckSeesWhatAnotherProgramJustCommitted) {
    auto editor = editorFor(f.healthy);
    const Uuid preview = groupOf(f.project, "preview")->id();
    // The selection is made before the other connection commits, so a check made at save time has
    // to read the store again to catch the clash.
    editor->setEnvironmentSelected(preview, true);
    {
        // tolvo-mcp adds a HEALTHY of the project in preview, through its own connection.
        auto connection = environment.secondConnection();
        auto& theirs = connection->mainContext();
        const Uuid projectID = f.project->id();
        // The other connection links the clash to its own copy of the project, found by
        // identifier.
        auto theirProject = theirs.fetch<Project>({.predicate = [&](const Project& p) { return p.id() == projectID; }}).at(0);
        auto clash = Variable::create("HEALTHY", "x", false, std::nullopt, 0, {preview}, projectID);
        clash->setProject(theirProject);
        theirs.insert(clash);
        theirs.save();
    }
    const auto outcome = saveNow(*editor);
    EXPECT_FALSE(outcome.saved);
    ASSERT_TRUE(outcome.problem.has_value());
    EXPECT_EQ(outcome.problem->description, "Ya existe una variable con esta clave en 'preview'");
    EXPECT_EQ(f.healthy->environmentIDs(), f.development->id().uuidString()) << "nothing written";
    EXPECT_FALSE(context().hasChanges());
}

// A variable whose projectID names no listed project keeps that identifier chosen, and no environment can
// be kept within it: "Guardar" says the project is what is missing, in the screen's own words.
TEST_F(InspectorEditorTest, AProjectIdentifierNamingNoProjectIsWhatTheRefusalNames) {
    const Uuid missing = Uuid::random();
    f.healthy->setProject(nullptr);
    f.healthy->setProjectID(missing);
    context().save();
    auto editor = editorFor(f.healthy);
    EXPECT_EQ(editor->selectedProjectID(), missing);
    // The record's development toggle stays on, even though it cannot be kept under a project that
    // is not listed.
    EXPECT_EQ(editor->selectedEnvironmentIDs(), (std::set<Uuid>{f.development->id()})) << "shown switched on";
    const auto outcome = saveNow(*editor);
    EXPECT_FALSE(outcome.saved);
    ASSERT_TRUE(outcome.problem.has_value());
    EXPECT_EQ(outcome.problem->description,
              QString::fromUtf8("No existe ningún proyecto con el ID '") + QString::fromStdString(missing.uuidString()) + "'");
    EXPECT_EQ(outcome.problem->suggestion, QString::fromUtf8("Elige un proyecto de la lista o 'Ninguno'."));
    EXPECT_FALSE(context().hasChanges());

    // Choosing a listed project (or "Ninguno") is then allowed as before.
    editor->setSelectedProjectID(f.project->id());
    EXPECT_TRUE(saveNow(*editor).saved);
    EXPECT_EQ(f.healthy->project(), f.project);
}

// "Guardar" over links another program changed since the editor loaded them asks first: the sheet offers
// "Cancelar", "Conservar su cambio" (the sheet then shows the record as stored) and "Sobrescribir".
TEST_F(InspectorEditorTest, SavingOverAnotherProgramsChangeAsksFirst) {
    const Uuid preview = groupOf(f.project, "preview")->id();
    const Uuid production = groupOf(f.project, "production")->id();
    SheetDialog dialog(new VariableEditorInspectorSheet(environment.services(), f.healthy, context().fetch<Project>(),
                                                        context().fetch<EnvironmentGroup>()),
                       nullptr);
    dialog.present();
    auto* sheet = static_cast<VariableEditorInspectorSheet*>(dialog.navigationStack()->rootPage());
    sheet->viewModel()->setEnvironmentSelected(preview, true);
    // Adds one environment to HEALTHY through a separate connection and commits it, standing in
    // for another program's change.
    const auto theyAdd = [&](const Uuid& environmentID) {
        auto connection = environment.secondConnection();
        auto& theirs = connection->mainContext();
        auto variable = theirs.fetch<Variable>({.predicate = [](const Variable& v) { return v.key() == "HEALTHY"; }}).at(0);
        auto environments = variable->environments();
        environments.insert(environmentID);
        variable->setEnvironments(environments);
        theirs.save();
    };
    theyAdd(production);

    environment.alerts.scriptNextAnswer("Cancelar");
    sheet->saveAction()->trigger();
    ASSERT_NE(environment.alerts.lastAlert(), nullptr);
    EXPECT_EQ(environment.alerts.lastAlert()->title, "Variable modificada en otro lugar");
    EXPECT_EQ(environment.alerts.lastAlert()->text,
              QString::fromUtf8("Otro programa ha modificado 'HEALTHY' desde que abriste el editor."));
    EXPECT_EQ(environment.alerts.lastAlert()->buttonTexts(), (QStringList{"Cancelar", "Conservar su cambio", "Sobrescribir"}));
    EXPECT_TRUE(dialog.isVisible());
    // The save's merge has already brought in the other connection's production, but the editor's
    // selection was not written.
    EXPECT_EQ(f.healthy->environments(), (std::set<Uuid>{f.development->id(), production})) << "nothing written";

    environment.alerts.scriptNextAnswer("Conservar su cambio");
    sheet->saveAction()->trigger();
    EXPECT_TRUE(dialog.isVisible());
    // Keeping their change reloads the editor's selection from the stored record, which now
    // includes production.
    EXPECT_EQ(sheet->viewModel()->selectedEnvironmentIDs(), (std::set<Uuid>{f.development->id(), production}));
    EXPECT_TRUE(labelText(sheet, "rawEnvironmentIDsLabel").contains(QString::fromStdString(production.uuidString())));

    // This time production is removed in the editor, and then the other connection adds preview.
    sheet->viewModel()->setEnvironmentSelected(production, false);
    theyAdd(preview);
    environment.alerts.scriptNextAnswer("Sobrescribir");
    sheet->saveAction()->trigger();
    EXPECT_FALSE(dialog.isVisible()) << "saved and closed";
    // Overwriting writes exactly the editor's selection: both production and the other
    // connection's preview are gone.
    EXPECT_EQ(f.healthy->environments(), (std::set<Uuid>{f.development->id()}));
    auto stored = environment.secondConnection();
    for (const auto& variable : stored->mainContext().fetch<Variable>()) {
        if (variable->key() == "HEALTHY") {
            EXPECT_EQ(variable->environmentIDs(), f.development->id().uuidString());
        }
    }
}

TEST_F(InspectorEditorTest, CancelChangesNothingAndAFailedSaveKeepsTheSheetOpen) {
    SheetDialog dialog(new VariableEditorInspectorSheet(environment.services(), f.noID, context().fetch<Project>(),
                                                        context().fetch<EnvironmentGroup>()),
                       nullptr);
    dialog.present();
    auto* sheet = static_cast<VariableEditorInspectorSheet*>(dialog.navigationStack()->rootPage());
    auto toggles = sheet->findChildren<QCheckBox*>("environmentToggle");
    ASSERT_EQ(toggles.size(), 7);
    // The changes made here are a second toggle and "Ninguno" in the picker; Cancel must discard
    // both.
    toggles[1]->click();
    testing::findByName<QComboBox>(sheet, "projectPicker")->setCurrentIndex(0);
    sheet->cancelAction()->trigger();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(f.noID->project(), f.project);
    EXPECT_EQ(f.noID->environmentIDs(), f.development->id().uuidString());

    SheetDialog again(new VariableEditorInspectorSheet(environment.services(), f.noID, context().fetch<Project>(),
                                                       context().fetch<EnvironmentGroup>()),
                      nullptr);
    again.present();
    auto* second = static_cast<VariableEditorInspectorSheet*>(again.navigationStack()->rootPage());
    // The first save fails and is rolled back, while the sheet stays open with the same choices.
    context().failNextSave();
    environment.alerts.scriptNextAnswer("OK");
    second->saveAction()->trigger();
    EXPECT_EQ(environment.alerts.lastAlert()->title, "No se pudo guardar");
    EXPECT_TRUE(again.isVisible());
    EXPECT_FALSE(context().hasChanges()) << "rolled back";
    EXPECT_EQ(f.noID->projectID(), "");

    // The second save succeeds. The editor started with Web chosen from the record's link, so
    // NO_ID receives Web's identifier.
    second->saveAction()->trigger();
    EXPECT_FALSE(again.isVisible()) << "saved and closed";
    EXPECT_EQ(f.noID->projectID(), f.project->id().uuidString());

    // A variable deleted meanwhile (by another program) is not written back: the sheet just closes.
    auto editor = editorFor(f.healthy);
    // The record is removed and saved after the editor was made, so the save finds it gone and
    // writes nothing.
    context().remove(f.healthy);
    context().save();
    const auto outcome = saveNow(*editor);
    EXPECT_TRUE(outcome.variableGone);
    EXPECT_FALSE(outcome.saved);
    EXPECT_FALSE(context().hasChanges());
}

// The editor of a variable another program deleted closes and says why: at once when the deletion is
// merged while it is open, and at Save when the save's own merge brings it. One alert either way.
TEST_F(InspectorEditorTest, TheEditorOfAVariableDeletedElsewhereClosesAndSaysWhy) {
    // Both ways a deletion can reach the editor are run: merged while the editor is open, or first
    // seen by the save's own merge.
    for (const bool atSave : {false, true}) {
        SCOPED_TRACE(atSave ? "found at Save" : "merged while open");
        DataInspectorPage page(environment.services());
        const auto variable = atSave ? f.homeless : f.healthy;
        const std::string key = variable->key();
        page.edit(variable);
        // QPointer becomes null if the dialog is deleted when it closes, which the check below
        // allows.
        QPointer<SheetDialog> dialog = page.editorSheet();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        auto* sheet = static_cast<VariableEditorInspectorSheet*>(dialog->navigationStack()->rootPage());
        {
            auto connection = environment.secondConnection();
            auto& theirs = connection->mainContext();
            // The other connection removes the record by key and commits.
            theirs.remove(theirs.fetch<Variable>({.predicate = [&key](const Variable& v) { return v.key() == key; }}).at(0));
            theirs.save();
        }
        const std::size_t before = environment.alerts.recordedAlerts().size();
        environment.alerts.scriptNextAnswer("OK");
        if (atSave)
            sheet->saveAction()->trigger();
        else
            ASSERT_TRUE(context().refreshIfChangedExternally());
        EXPECT_TRUE(dialog == nullptr || !dialog->isVisible()) << "the editor closed";
        // Exactly one new alert, whichever path brought the deletion.
        ASSERT_EQ(environment.alerts.recordedAlerts().size(), before + 1);
        const AlertRequest& alert = environment.alerts.recordedAlerts().back();
        EXPECT_EQ(alert.title, "Variable Deleted Elsewhere");
        EXPECT_EQ(alert.text,
                  QString("The variable \u201C%1\u201D was deleted by another program.").arg(QString::fromStdString(key)));
        EXPECT_EQ(alert.buttonTexts(), QStringList{"OK"}) << "only choices, nothing typed, were lost";
        EXPECT_FALSE(context().hasChanges());
    }
}

TEST_F(InspectorEditorTest, ReturnOnTheProjectPickerOrAnEnvironmentSwitchSaves) {
    for (const char* field : {"projectPicker", "environmentToggle"}) {
        SheetDialog dialog(new VariableEditorInspectorSheet(environment.services(), f.noID, context().fetch<Project>(),
                                                            context().fetch<EnvironmentGroup>()),
                           nullptr);
        dialog.present();
        auto* sheet = static_cast<VariableEditorInspectorSheet*>(dialog.navigationStack()->rootPage());
        // Return can save only if the save action is enabled, so that is checked first.
        ASSERT_TRUE(sheet->saveAction()->isEnabled());
        QTest::keyClick(testing::findByName<QWidget>(sheet, field), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible()) << field << ": saved and closed";
        EXPECT_EQ(f.noID->projectID(), f.project->id().uuidString()) << field;
        // The identifier is cleared and saved so the next field starts from the same problem.
        f.noID->setProjectID("");
        context().save();
    }
}

TEST_F(InspectorEditorTest, ALongProjectNameNeitherWidensTheSheetNorHidesTheRecord) {
    other->setName("Backend API con un nombre muy largo para ver si se corta en la lista de proyectos");
    context().save();
    SheetDialog dialog(new VariableEditorInspectorSheet(environment.services(), f.healthy, context().fetch<Project>(),
                                                        context().fetch<EnvironmentGroup>()),
                       nullptr);
    // The dialog is shown at a fixed size and the test waits until it is on screen, so the layout
    // is the one a user would see.
    dialog.resize(560, 520);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* scroll = dialog.findChild<QScrollArea*>("editorScrollArea");
    ASSERT_NE(scroll, nullptr);
    // A horizontal maximum of 0 means nothing is wider than the viewport.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing reaches past the right edge";
    auto* key = dialog.findChild<QLabel*>("editorKeyValue");
    ASSERT_NE(key, nullptr);
    // The key label's right edge, mapped into the viewport, must lie within the viewport's width.
    EXPECT_LE(key->mapTo(scroll->viewport(), QPoint(key->width(), 0)).x(), scroll->viewport()->width())
        << "the key is shown, not pushed out of sight";
}

} // namespace
} // namespace tolvo::app
