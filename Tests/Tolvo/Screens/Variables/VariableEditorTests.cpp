/*
 * Tests for the variable editor view model and for the sheet that hosts it in a NavigationStack.
 * The view-model tests cover key normalisation, the environment footer, saving new and edited
 * variables, and keeping secrets in the keychain while the record holds a placeholder. They also
 * cover duplicate checks against what the store file holds now, rollback of store and keychain
 * when either fails, and detecting a change committed by another connection before overwriting it.
 * Background steps wait in f.background until a test runs them, so assertions can fall between the
 * record save and the secret write. The sheet tests find widgets by object name and answer alerts
 * through a scripted presenter.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Answered.hpp"
#include "QtPrinting.hpp"
#include "RefusedTexts.hpp"
#include "TypedText.hpp"
#include "VariableScreensTestSupport.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/Screens/Variables/VariableEditorSheet.hpp"
#include "Tolvo/Screens/Variables/VariableEditorViewModel.hpp"
#include "Tolvo/UI/EnvironmentBadge.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {
namespace {

using testing::VariableScreensFixture;
using Operation = platform::MemoryKeyring::Operation;

// One project, "web", with three environments whose order is the order of the editor's chips.
class VariableEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = f.addProject("web");
        dev = VariableScreensFixture::environment(*project, "development");
        preview = VariableScreensFixture::environment(*project, "preview");
        prod = VariableScreensFixture::environment(*project, "production");
    }
    // Without an environment, the editor starts from dev. New spies are made for every editor, so
    // failure and save counts start again at zero each time one is opened.
    std::unique_ptr<VariableEditorViewModel> editor(std::shared_ptr<Variable> variable = nullptr,
                                                    std::shared_ptr<EnvironmentGroup> from = nullptr) {
        auto model = std::make_unique<VariableEditorViewModel>(f.context(), &f.keychain, f.background, project, from ? from : dev,
                                                               std::move(variable));
        failures = std::make_unique<QSignalSpy>(model.get(), &VariableEditorViewModel::saveFailed);
        saves = std::make_unique<QSignalSpy>(model.get(), &VariableEditorViewModel::saved);
        return model;
    }
    // Runs a save to its end (the keychain steps included).
    void save(VariableEditorViewModel& model) {
        model.save();
        f.background.runAll();
    }
    // Reads the SaveFailure carried as the first argument of the latest saveFailed emission. At
    // least one failure must have been recorded.
    VariableEditorViewModel::SaveFailure lastFailure() const {
        return failures->last().at(0).value<VariableEditorViewModel::SaveFailure>();
    }
    // retrieve throws when no secret exists under the id, and that case is turned into nullopt so
    // tests can compare against "absent".
    std::optional<std::string> storedSecret(const Variable& variable) {
        try {
            return f.keychain.retrieve(variable.id());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    VariableScreensFixture f;
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> dev, preview, prod;
    std::unique_ptr<QSignalSpy> failures, saves;
};

// Letters are upper-cased, including cases that change length: the sharp s becomes "SS". Only
// spaces become underscores; tabs stay as typed. Running normalisation on its own output must
// change nothing.
TEST(VariableKeyNormalisation, UpperCaseAndUnderscoresForSpacesOnly) {
    struct Case {
        QString typed, shown;
    };
    const Case cases[] = {
        {"my key", "MY_KEY"},           {"   ", "___"},
        {"\ttab key\t", "\tTAB_KEY\t"}, {"stra\u00DFe", "STRASSE"},
        {"\u00E9clair", "\u00C9CLAIR"}, {"ALREADY_OK", "ALREADY_OK"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VariableEditorViewModel::normalizedKey(c.typed), c.shown) << c.typed.toStdString();
        EXPECT_EQ(VariableEditorViewModel::normalizedKey(c.shown), c.shown) << "a fixed point after one application";
    }
}

// One selected environment means a regular variable, three means a shared one with the count. None
// shows a warning symbol and keeps Save off even with a key.
TEST_F(VariableEditorTest, TheEnvironmentFooterFollowsZeroOneAndThreeChips) {
    auto model = editor(nullptr, dev);
    EXPECT_EQ(model->title(), "New Variable");
    EXPECT_EQ(model->confirmTitle(), "Add");
    EXPECT_EQ(model->selectedEnvironments(), std::set<Uuid>{dev->id()});
    EXPECT_EQ(model->environmentsFooter().text, "Regular variable - only in this environment");

    model->toggleEnvironment(preview->id());
    model->toggleEnvironment(prod->id());
    EXPECT_EQ(model->environmentsFooter().text, "Shared variable - will appear in 3 environments");

    for (const auto& id : {dev->id(), preview->id(), prod->id()}) model->toggleEnvironment(id);
    EXPECT_EQ(model->environmentsFooter().text, "Select at least one environment");
    EXPECT_EQ(model->environmentsFooter().symbol, "exclamationmark.triangle");
    model->setKeyTyped("KEY");
    EXPECT_FALSE(model->canSave());

    // The chips come in the environments' order.
    std::vector<QString> names;
    for (const auto& choice : model->environments()) names.push_back(choice.name);
    EXPECT_EQ(names, (std::vector<QString>{"development", "preview", "production"}));
}

TEST_F(VariableEditorTest, ANewVariableIsStoredWithItsOrderAndAbsentEmptyNotes) {
    f.addVariable(project, "FIRST", {prod->id()});
    f.addVariable(project, "SECOND", {prod->id()});
    auto model = editor();
    // While typing, leading and trailing spaces are shown as underscores, so "  new key " reads
    // "__NEW_KEY_".
    model->setKeyTyped("  new key ");
    EXPECT_EQ(model->key(), "__NEW_KEY_");
    model->setKeyTyped("new_key\t");
    model->setValue("");
    model->setNotes("");
    save(*model);
    ASSERT_EQ(saves->count(), 1);
    const auto stored = f.find("NEW_KEY");
    ASSERT_NE(stored, nullptr) << "a trailing tab is trimmed";
    // The new variable comes after the two already in the project.
    EXPECT_EQ(stored->order(), 2);
    // An empty notes field is stored as no notes at all; blank notes are kept, as the next test
    // shows.
    EXPECT_EQ(stored->notes(), std::nullopt);
    EXPECT_EQ(stored->value(), "");
    EXPECT_FALSE(stored->isSecret());
    EXPECT_EQ(stored->environments(), std::set<Uuid>{dev->id()});
    EXPECT_EQ(stored->projectID(), project->id().uuidString());
    EXPECT_EQ(stored->project(), project);
    f.reopen();
    EXPECT_NE(f.find("NEW_KEY"), nullptr) << "saved to the file";
}

// Blank notes are saved as typed. The secret value goes to the keychain under the variable id, and
// the record keeps only the "[SECURED]" placeholder.
TEST_F(VariableEditorTest, NotesOfBlanksAreKeptAndANewSecretGoesToTheKeychain) {
    auto model = editor();
    model->setKeyTyped("token");
    model->setSecret(true);
    model->setValue("t0k3n");
    model->setNotes("  ");
    EXPECT_EQ(model->secretFooter()->text,
              "Stored in the desktop keyring when one is available, and in the encrypted secrets file");
    save(*model);
    const auto stored = f.find("TOKEN");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isSecret());
    EXPECT_EQ(stored->value(), "[SECURED]");
    EXPECT_EQ(stored->notes(), "  ");
    EXPECT_EQ(storedSecret(*stored), "t0k3n");
    // The keyring item sits under the service name, keyed by the id as a UUID string.
    EXPECT_EQ(f.keyring.secret(KeychainService::serviceName, stored->id().uuidString()), "t0k3n");
}

// A key loaded in lower case is not normalised, because normalisation applies only to typed keys.
TEST_F(VariableEditorTest, ALoadedKeyIsNotRenamedByOpeningAndSaving) {
    auto made = f.addVariable(project, "api_url", {dev->id()}, false, "https://x", "from mcp");
    auto model = editor(made);
    EXPECT_EQ(model->title(), "Edit Variable");
    EXPECT_EQ(model->confirmTitle(), "Save");
    EXPECT_EQ(model->key(), "api_url");
    EXPECT_EQ(model->notes(), "from mcp");
    save(*model);
    EXPECT_EQ(saves->count(), 1);
    EXPECT_EQ(made->key(), "api_url");
    EXPECT_EQ(made->value(), "https://x");
}

// Adding prod makes the variable shared. The custom order survives, and the empty project
// identifier is filled with the project's UUID string.
TEST_F(VariableEditorTest, EditingRescopesAndKeepsOrderAndFillsAMissingProjectIdentifier) {
    auto made = f.addVariable(project, "PORT", {dev->id()}, false, "80");
    made->setOrder(7);
    made->setProjectID(std::string());
    f.context().save();
    auto model = editor(made);
    model->setValue("8080");
    model->toggleEnvironment(prod->id());
    save(*model);
    EXPECT_EQ(made->value(), "8080");
    EXPECT_EQ(made->order(), 7);
    EXPECT_TRUE(made->isShared());
    EXPECT_EQ(made->projectID(), project->id().uuidString());
}

// Making a plain variable secret moves its current value into the keychain.
TEST_F(VariableEditorTest, PlainToSecretSecretToPlainAndANewSecretValue) {
    auto made = f.addVariable(project, "KEY", {dev->id()}, false, "plain");
    auto model = editor(made);
    model->setSecret(true);
    save(*model);
    EXPECT_TRUE(made->isSecret());
    EXPECT_EQ(made->value(), "[SECURED]");
    EXPECT_EQ(storedSecret(*made), "plain");

    // Secret to secret with a new value.
    model = editor(made);
    EXPECT_FALSE(model->isLoaded()) << "the secret is read off the GUI thread";
    EXPECT_FALSE(model->canSave()) << "no save before the stored value has arrived";
    f.background.runAll();
    EXPECT_EQ(model->value(), "plain");
    model->setValue("rotated");
    save(*model);
    EXPECT_EQ(storedSecret(*made), "rotated");

    // Secret to plain: the record is saved first, the secret removed afterwards.
    model = editor(made);
    f.background.runAll();
    model->setSecret(false);
    // Turning a secret plain: the save is queued, and the steps below are run one at a time.
    model->save();
    // First, on the worker, the check that nobody gave the secret another value meanwhile.
    f.background.runNext();
    // After the first step the record already holds the plain value, but the keychain still holds
    // the secret.
    EXPECT_FALSE(made->isSecret());
    EXPECT_EQ(made->value(), "rotated");
    EXPECT_EQ(storedSecret(*made), "rotated") << "still there until the save has succeeded";
    f.background.runAll();
    EXPECT_EQ(storedSecret(*made), std::nullopt);
    f.reopen();
    EXPECT_EQ(f.find("KEY")->value(), "rotated");
}

// The record says secret but the keychain has no value. Save stays possible, so the editor can
// still change environments without writing an empty secret over the lost one.
TEST_F(VariableEditorTest, AnUnreadableSecretIsLeftUntouchedBySavingWithAnEmptyField) {
    auto made = f.addVariable(project, "LOST", {dev->id()}, true, "gone");
    f.keychain.remove(made->id());
    auto model = editor(made);
    f.background.runAll();
    EXPECT_TRUE(model->secretValueMissing());
    EXPECT_EQ(model->secretFooter()->text, "Secret value not found. Enter a new value to repair.");
    EXPECT_EQ(model->secretFooter()->symbol, "exclamationmark.triangle.fill");
    ASSERT_TRUE(model->canSave());

    const auto writes = f.keyring.callCount(Operation::store);
    model->toggleEnvironment(prod->id());
    save(*model);
    EXPECT_EQ(saves->count(), 1);
    EXPECT_EQ(f.keyring.callCount(Operation::store), writes) << "no empty value written over the lost one";
    EXPECT_TRUE(made->isSecret());
    EXPECT_EQ(made->value(), "[SECURED]");
    EXPECT_TRUE(made->isShared());

    // Typing a value repairs it.
    model = editor(made);
    f.background.runAll();
    model->setValue("repaired");
    EXPECT_FALSE(model->secretValueMissing());
    save(*model);
    EXPECT_EQ(storedSecret(*made), "repaired");
}

// API_KEY already exists in dev and preview. Each case selects a set that overlaps it and expects
// the Spanish error naming the overlapping environments: one by quotes, several as a
// comma-separated list.
TEST_F(VariableEditorTest, DuplicatesInOneAndInTwoEnvironmentsAreRefusedWithTheirTexts) {
    auto existing = f.addVariable(project, "API_KEY", {dev->id(), preview->id()});
    struct Case {
        std::set<Uuid> environments;
        std::string text;
    };
    const Case cases[] = {
        {{dev->id()}, "Ya existe una variable con esta clave en 'development'"},
        {{dev->id(), preview->id(), prod->id()}, "Ya existe una variable con esta clave en: development, preview"},
    };
    for (const Case& c : cases) {
        // The editor starts with prod selected. The loop adds the other environments of the case,
        // and prod is deselected when the case does not contain it.
        auto model = editor(nullptr, prod);
        model->setKeyTyped("api key");
        for (const auto& id : c.environments)
            if (id != prod->id()) model->toggleEnvironment(id);
        if (!c.environments.contains(prod->id())) model->toggleEnvironment(prod->id());
        ASSERT_EQ(model->selectedEnvironments(), c.environments);
        save(*model);
        ASSERT_EQ(failures->count(), 1);
        const auto failure = lastFailure();
        ASSERT_TRUE(failure.validation.has_value());
        EXPECT_EQ(failure.validation->errorDescription(), c.text);
        EXPECT_EQ(failure.validation->recoverySuggestion(), "Edita la variable existente o elige un nombre diferente.");
        EXPECT_EQ(failure.validation->existingVariableID(), existing->id());
        EXPECT_FALSE(model->isSaving());
        // A refused save adds no variable, so the existing one is still the only one.
        EXPECT_EQ(f.variableCount(), 1u);
    }
    // In production alone the key is free.
    auto model = editor(nullptr, prod);
    model->setKeyTyped("API_KEY");
    save(*model);
    EXPECT_EQ(saves->count(), 1);
}

// Keys are compared the way the store compares them, so a composed and a decomposed É make one
// key.
TEST_F(VariableEditorTest, KeysCompareAsTheStoreDoesAndKeysWithControlOrFormatCharactersAreRefused) {
    // Composed "É" stored, decomposed typed: one key for the store, so a duplicate here too.
    f.addVariable(project, "CAF\u00C9", {dev->id()});
    auto decomposed = editor(nullptr, dev);
    decomposed->setKeyTyped(QString::fromUtf8("CAFE\u0301"));
    save(*decomposed);
    ASSERT_EQ(failures->count(), 1);
    ASSERT_TRUE(lastFailure().validation.has_value());
    EXPECT_EQ(lastFailure().validation->errorCase(), VariableValidationError::Case::duplicateInEnvironment);

    // A new key and a renamed one; the editor's own blank rule comes first (only blanks leave no key).
    auto existing = f.addVariable(project, "EXISTING", {dev->id()});
    // Each forbidden character is tried in a new editor and again as a rename of EXISTING. Both
    // are refused with an "Invalid key" message naming the character, and not as a validation
    // error.
    for (const auto& bad : tolvo::testing::forbiddenCharacterTexts()) {
        SCOPED_TRACE(printableKey(bad.text));
        for (const auto& variable : {std::shared_ptr<Variable>(), existing}) {
            auto model = editor(variable, dev);
            model->setKeyTyped(tolvo::testing::typedText(bad.text));
            save(*model);
            ASSERT_EQ(failures->count(), 1);
            EXPECT_FALSE(lastFailure().validation.has_value());
            EXPECT_TRUE(lastFailure().message.startsWith("Invalid key '")) << lastFailure().message.toStdString();
            EXPECT_TRUE(lastFailure().message.contains(QString::fromStdString(bad.named))) << lastFailure().message.toStdString();
            EXPECT_EQ(saves->count(), 0);
        }
    }
    // Keys made only of blank characters leave no key after trimming, so Save stays off before any
    // validation runs.
    for (const char* blank : {"\xC2\xA0", "\t\xE3\x80\x80"}) {
        auto model = editor(nullptr, dev);
        model->setKeyTyped(QString::fromUtf8(blank));
        EXPECT_FALSE(model->canSave());
    }
    EXPECT_EQ(existing->key(), "EXISTING");
    EXPECT_EQ(f.variableCount(), 2u);
}

// The duplicate is committed through a separate container on the same store file, so the check has
// to read what is committed, not only the editor's own context.
TEST_F(VariableEditorTest, TheDuplicateCheckSeesWhatAnotherProgramJustCommitted) {
    auto model = editor(nullptr, dev);
    model->setKeyTyped("FROM_ELSEWHERE");
    {
        // tolvo-mcp, through its own connection to the same file.
        ModelContainer other(ModelConfiguration::file(f.storePath()));
        auto& theirs = other.mainContext();
        // With no predicate this fetches every project; the file holds only "web".
        FetchDescriptor<Project> byName;
        auto theirProject = theirs.fetch(byName).front();
        auto variable = Variable::create("FROM_ELSEWHERE", "x", false, std::nullopt, 0, {dev->id()}, theirProject->id());
        variable->setProject(theirProject);
        theirs.insert(variable);
        theirs.save();
    }
    save(*model);
    ASSERT_EQ(failures->count(), 1);
    ASSERT_TRUE(lastFailure().validation.has_value());
    EXPECT_EQ(lastFailure().validation->errorCase(), VariableValidationError::Case::duplicateInEnvironment);
}

// The store refresh hook throws before the duplicate check can run. The save must fail with that
// message, and neither a record nor a keyring item may be left behind.
TEST_F(VariableEditorTest, AStoreErrorDuringTheDuplicateCheckRefusesTheSave) {
    auto model = editor();
    model->setKeyTyped("KEY");
    model->setSecret(true);
    model->setValue("v");
    model->setStoreRefresh([] { throw PersistenceError(PersistenceError::Kind::storeBusy, "database is locked"); });
    save(*model);
    ASSERT_EQ(failures->count(), 1);
    EXPECT_FALSE(lastFailure().validation.has_value());
    EXPECT_NE(lastFailure().message.toStdString().find("database is locked"), std::string::npos);
    EXPECT_EQ(f.variableCount(), 0u);
    EXPECT_EQ(f.keyring.itemCount(), 0u) << "no secret written for a save that was refused";
}

// The keychain write fails, so the record stays plain with its old value, no keyring item appears,
// and the context has no pending changes. The editor keeps its inputs so the user can retry.
TEST_F(VariableEditorTest, AKeychainFailureChangesNeitherTheStoreNorTheSecrets) {
    auto made = f.addVariable(project, "KEY", {dev->id()}, false, "plain");
    auto model = editor(made);
    model->setSecret(true);
    model->setValue("new secret");
    f.secureStorage.failNextWrites();
    save(*model);
    ASSERT_EQ(failures->count(), 1);
    EXPECT_FALSE(lastFailure().message.isEmpty());
    EXPECT_FALSE(model->isSaving());
    EXPECT_TRUE(model->canSave()) << "the editor stays open with its inputs";
    EXPECT_EQ(model->value(), "new secret");
    EXPECT_FALSE(made->isSecret());
    EXPECT_EQ(made->value(), "plain");
    EXPECT_FALSE(f.keyring.secret(KeychainService::serviceName, made->id().uuidString()).has_value())
        << "no keyring item for a value the file did not take";
    EXPECT_FALSE(f.context().hasChanges());
}

// When the store save fails after the keychain was written, the old secret is put back and the
// rename in the context is undone.
TEST_F(VariableEditorTest, AFailedStoreSavePutsTheOldSecretBackOrRemovesTheNewOne) {
    // An existing secret gets a new value, then the save fails: the old value is back.
    auto made = f.addVariable(project, "KEY", {dev->id()}, true, "old");
    auto model = editor(made);
    f.background.runAll();
    model->setValue("new");
    model->setKeyTyped("RENAMED");
    f.context().failNextSave();
    save(*model);
    ASSERT_EQ(failures->count(), 1);
    EXPECT_FALSE(lastFailure().message.isEmpty());
    EXPECT_EQ(storedSecret(*made), "old");
    EXPECT_EQ(made->key(), "KEY") << "the context is rolled back";
    EXPECT_FALSE(f.context().hasChanges());

    // A new secret whose save fails leaves no value behind.
    auto fresh = editor();
    fresh->setKeyTyped("FRESH");
    fresh->setSecret(true);
    fresh->setValue("v");
    const auto itemsBefore = f.keyring.itemCount();
    f.context().failNextSave();
    save(*fresh);
    ASSERT_EQ(failures->count(), 1);
    EXPECT_EQ(f.keyring.itemCount(), itemsBefore);
    EXPECT_EQ(f.find("FRESH"), nullptr);
    // Only KEY's secret remains in the encrypted file; FRESH's was removed.
    EXPECT_EQ(f.secureStorage.allSecretIds().size(), 1u);
}

// Another program's connection to the same store file, changing the variable `key` and committing.
void changeAsAnotherProgram(const std::filesystem::path& store, const std::string& key,
                            const std::function<void(Variable&)>& change) {
    ModelContainer other(ModelConfiguration::file(store));
    FetchDescriptor<Variable> byKey;
    byKey.predicate = [&key](const Variable& v) { return v.key() == key; };
    change(*other.mainContext().fetch(byKey).at(0));
    other.mainContext().save();
}

// "Save" over a change another program committed after the editor loaded the variable does not write:
// it asks (changedElsewhere), and then overwrites only when told to.
TEST_F(VariableEditorTest, SavingOverAnotherProgramsChangeAsksFirst) {
    const struct {
        const char* name;
        bool secret;
        bool changesValue;
        std::function<void(const Variable&)> theirChange;
    } cases[] = {
        {"its value", false, true,
         [this](const Variable&) {
             changeAsAnotherProgram(f.storePath(), "AWS_REGION", [](Variable& v) { v.setValue("ap-south-1"); });
         }},
        {"its notes", false, false,
         [this](const Variable&) {
             changeAsAnotherProgram(f.storePath(), "AWS_REGION", [](Variable& v) { v.setNotes(std::string("moved")); });
         }},
        {"its environments", false, false,
         [this](const Variable&) {
             const std::set<Uuid> both{dev->id(), prod->id()};
             changeAsAnotherProgram(f.storePath(), "AWS_REGION", [&both](Variable& v) { v.setEnvironments(both); });
         }},
        {"made secret", false, true,
         [this](const Variable& variable) {
             f.keychain.save("ap-south-1", variable.id());
             changeAsAnotherProgram(f.storePath(), "AWS_REGION", [](Variable& v) {
                 v.setIsSecret(true);
                 v.setValue(std::string(Variable::securedPlaceholder));
             });
         }},
        {"a secret's value, through its own secrets service", true, true,
         [this](const Variable& variable) {
             // A separate keyring and secure-storage object on the same container folder write the
             // new value, as another program would.
             platform::MemoryKeyring theirKeyring;
             SecureStorage theirFile(f.folder.path() / "container");
             KeychainService(theirKeyring, theirFile).save("ap-south-1", variable.id());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = f.addVariable(project, "AWS_REGION", {dev->id()}, c.secret, "us-east-1");
        auto model = editor(made);
        f.background.runAll();
        model->setValue("eu-west-1");
        c.theirChange(*made);

        save(*model);
        ASSERT_EQ(failures->count(), 1);
        EXPECT_TRUE(lastFailure().changedElsewhere);
        EXPECT_EQ(saves->count(), 0);
        EXPECT_FALSE(model->isSaving());
        EXPECT_EQ(model->value(), "eu-west-1") << "what was typed stays in the editor";
        EXPECT_FALSE(f.context().hasChanges());
        const std::string theirs = made->isSecret() ? storedSecret(*made).value_or("") : made->value();
        if (c.changesValue) {
            EXPECT_EQ(theirs, "ap-south-1") << "their value stands";
        }

        // overwrite saves past the conflict. A fresh container must then read the editor's value.
        model->overwrite();
        f.background.runAll();
        EXPECT_EQ(saves->count(), 1);
        EXPECT_EQ(made->isSecret() ? storedSecret(*made).value_or("") : made->value(), "eu-west-1");
        {
            // As committed: what another program reads now.
            ModelContainer other(ModelConfiguration::file(f.storePath()));
            FetchDescriptor<Variable> byKey;
            byKey.predicate = [](const Variable& v) { return v.key() == "AWS_REGION"; };
            const auto stored = other.mainContext().fetch(byKey);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0]->isSecret() ? storedSecret(*stored[0]).value_or("") : stored[0]->value(), "eu-west-1");
        }
        // Removes the variable so the next case can add AWS_REGION again.
        f.context().remove(made);
        f.context().save();
        f.background.runAll();
    }
}

// After the conflict, keepStoredVersion reloads the value and notes as stored now. A later save
// with nothing changed since then goes through without asking.
TEST_F(VariableEditorTest, KeepingTheOtherChangeShowsTheVariableAsStoredNow) {
    auto secret = f.addVariable(project, "API_TOKEN", {dev->id()}, true, "first");
    auto model = editor(secret);
    f.background.runAll();
    model->setValue("mine");
    model->setNotes("my note");
    changeAsAnotherProgram(f.storePath(), "API_TOKEN", [](Variable& v) { v.setNotes(std::string("their note")); });
    f.keychain.save("theirs", secret->id());
    save(*model);
    ASSERT_TRUE(lastFailure().changedElsewhere);

    model->keepStoredVersion();
    f.background.runAll();
    EXPECT_EQ(model->value(), "theirs");
    EXPECT_EQ(model->notes(), "their note");
    EXPECT_FALSE(model->secretValueMissing());
    // Saved from there on, with nothing changed since: no question.
    model->setValue("after");
    save(*model);
    EXPECT_EQ(saves->count(), 1);
    EXPECT_EQ(storedSecret(*secret), "after");
    EXPECT_EQ(secret->notes(), "their note");
}

// A change committed while the editor's secret was being written is caught under the store's write lock:
// the secret written for this save is taken back and the question asked.
TEST_F(VariableEditorTest, AChangeDuringTheSecretWriteIsCaughtBeforeTheSave) {
    auto secret = f.addVariable(project, "API_TOKEN", {dev->id()}, true, "first");
    auto model = editor(secret);
    f.background.runAll();
    model->setValue("mine");
    model->save();
    // The one pending job writes the secret; the other program commits while it waits.
    ASSERT_EQ(f.background.pending(), 1) << "the secret is being written";
    changeAsAnotherProgram(f.storePath(), "API_TOKEN", [](Variable& v) { v.setNotes(std::string("their note")); });
    f.background.runAll();
    ASSERT_EQ(failures->count(), 1);
    EXPECT_TRUE(lastFailure().changedElsewhere);
    // The conflict is caught after the secret write, so the earlier value "first" is restored.
    EXPECT_EQ(storedSecret(*secret), "first") << "the value written for this save is taken back";
    EXPECT_EQ(secret->notes(), "their note");
}

// The delete answer arrives with the record already removed from the store. The secret is removed
// only by a later background step.
TEST_F(VariableEditorTest, DeletingSavesAtOnceAndRemovesTheSecretAfterwards) {
    auto made = f.addVariable(project, "KEY", {dev->id()}, true, "s");
    auto model = editor(made);
    f.background.runAll();
    const auto outcome =
        tolvo::testing::answered<VariableViewModel::DeleteOutcome>([&](auto done) { model->deleteVariable(done); });
    EXPECT_TRUE(outcome.deleted);
    EXPECT_EQ(storedSecret(*made), "s");
    f.background.runAll();
    EXPECT_EQ(storedSecret(*made), std::nullopt);
    f.reopen();
    EXPECT_EQ(f.find("KEY"), nullptr);
}

// -- The sheet ----------------------------------------------------------------------------------------

class VariableEditorSheetTest : public VariableEditorTest {
protected:
    // The route factory builds a sheet for every pushed VariableRoute, on top of a plain root
    // page.
    void SetUp() override {
        VariableEditorTest::SetUp();
        stack.registerDestination<VariableRoute>([this](const VariableRoute& route) {
            return new VariableEditorSheet(f.services(), route.project(), route.environment(), route.variable());
        });
        stack.setRootPage(new Page(f.services()));
    }
    // Pushes the editor route for dev and returns the top page as a sheet. The push must have
    // produced a VariableEditorSheet.
    VariableEditorSheet& open(std::shared_ptr<Variable> variable = nullptr) {
        stack.pushRoute(VariableRoute::variableEditor(project, dev, std::move(variable)));
        return *qobject_cast<VariableEditorSheet*>(stack.topPage());
    }
    template <class W>
    W* child(VariableEditorSheet& sheet, const char* name) {
        auto* found = sheet.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    NavigationStack stack;
};

// After normalising, the cursor stays at the same position: inserting " x" at 2 gives "MY_X_KEY"
// with the cursor at 4.
TEST_F(VariableEditorSheetTest, TypingNormalisesTheKeyAndKeepsTheCursor) {
    auto& sheet = open();
    auto* key = child<QLineEdit>(sheet, "variableKeyField");
    QTest::keyClicks(key, "my key");
    EXPECT_EQ(key->text(), "MY_KEY");
    EXPECT_EQ(key->cursorPosition(), 6);
    key->setCursorPosition(2);
    QTest::keyClicks(key, " x");
    EXPECT_EQ(key->text(), "MY_X_KEY");
    EXPECT_EQ(key->cursorPosition(), 4);
    EXPECT_EQ(sheet.viewModel().key(), "MY_X_KEY");
}

// Focus only moves inside a shown, active window, so the stack is shown and activated first.
TEST_F(VariableEditorSheetTest, TheKeyFieldHasTheFocusEachTimeTheEditorOpens) {
    // Opened from a list whose search field had the focus, as in the running application.
    auto* search = new QLineEdit(stack.rootPage());
    stack.resize(700, 600);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    search->setFocus();
    ASSERT_TRUE(search->hasFocus());

    auto& added = open();
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(added, "variableKeyField")) << "a new variable starts at its key";
    added.dismiss();
    auto& edited = open(f.addVariable(project, "EXISTING", {dev->id()}));
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(edited, "variableKeyField"));
}

// Turning secret on masks the value and shows the secret footer. Clicking the second and third
// badges adds preview and prod, which makes the variable shared.
TEST_F(VariableEditorSheetTest, TheValueIsMaskedWhileSecretAndTheFootersFollow) {
    auto& sheet = open();
    auto* value = child<QLineEdit>(sheet, "variableValueField");
    auto* secret = child<QCheckBox>(sheet, "variableSecretToggle");
    EXPECT_EQ(value->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(child<QWidget>(sheet, "secretFooter")->isVisibleTo(&sheet));
    secret->click();
    EXPECT_EQ(value->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QWidget>(sheet, "secretFooter")->isVisibleTo(&sheet));
    EXPECT_EQ(child<QLabel>(sheet, "secretFooterText")->text(),
              "Stored in the desktop keyring when one is available, and in the encrypted secrets file");
    EXPECT_EQ(child<QLabel>(sheet, "environmentsFooterText")->text(), "Regular variable - only in this environment");
    const auto badges = sheet.findChildren<EnvironmentBadge*>("environmentBadge");
    ASSERT_EQ(badges.size(), 3);
    badges[1]->click();
    badges[2]->click();
    EXPECT_EQ(child<QLabel>(sheet, "environmentsFooterText")->text(), "Shared variable - will appear in 3 environments");
    EXPECT_TRUE(badges[2]->isSelected());
    EXPECT_FALSE(sheet.findChild<QPushButton*>("deleteVariableButton")) << "a new variable has nothing to delete";
}

// During the save, Cancel and Back are disabled and a saving indicator replaces Save.
TEST_F(VariableEditorSheetTest, WhileSavingBackAndCancelAreOffAndTheEditorClosesItselfAfterwards) {
    auto* list = new Page(f.services());
    stack.push(list);
    auto& sheet = open();
    QTest::keyClicks(child<QLineEdit>(sheet, "variableKeyField"), "token");
    child<QCheckBox>(sheet, "variableSecretToggle")->click();
    QTest::keyClicks(child<QLineEdit>(sheet, "variableValueField"), "abc");
    sheet.saveAction()->trigger();
    ASSERT_TRUE(sheet.viewModel().isSaving());
    EXPECT_FALSE(sheet.cancelAction()->isEnabled());
    EXPECT_FALSE(stack.backAction()->isEnabled());
    stack.backAction()->trigger();
    EXPECT_EQ(stack.topPage(), &sheet) << "Back does nothing while the save runs";
    EXPECT_FALSE(sheet.saveAction()->isVisible());
    EXPECT_TRUE(sheet.findChild<QAction*>("savingIndicator")->isVisible());

    // The editor closes itself, not whatever page lies on top.
    stack.push(new Page(f.services()));
    f.background.runAll();
    EXPECT_EQ(stack.topPage(), list);
    EXPECT_TRUE(stack.backAction()->isEnabled());
    EXPECT_NE(f.find("TOKEN"), nullptr);
}

// A failed store save shows a one-button alert, and the sheet stays open with all actions enabled
// again.
TEST_F(VariableEditorSheetTest, AFailedSaveShowsTheAlertAndKeepsTheEditorOpen) {
    auto& sheet = open();
    QTest::keyClicks(child<QLineEdit>(sheet, "variableKeyField"), "port");
    f.context().failNextSave();
    f.alerts.scriptNextAnswer("OK");
    sheet.saveAction()->trigger();
    f.background.runAll();
    ASSERT_NE(f.alerts.lastAlert(), nullptr);
    EXPECT_EQ(f.alerts.lastAlert()->title, "Cannot Save Variable");
    EXPECT_EQ(f.alerts.lastAlert()->buttonTexts(), QStringList{"OK"});
    EXPECT_FALSE(f.alerts.lastAlert()->informativeText.isEmpty());
    EXPECT_EQ(stack.topPage(), &sheet);
    EXPECT_TRUE(sheet.saveAction()->isEnabled());
    EXPECT_TRUE(sheet.cancelAction()->isEnabled());
    EXPECT_TRUE(stack.backAction()->isEnabled());
}

// Answering "View Existing Variable" replaces the new variable's editor with one for the existing
// variable, so the stack holds the root and that editor.
TEST_F(VariableEditorSheetTest, ViewExistingVariableOpensTheVariableThatHoldsTheKey) {
    auto existing = f.addVariable(project, "API_KEY", {dev->id()}, false, "v");
    auto& sheet = open();
    QTest::keyClicks(child<QLineEdit>(sheet, "variableKeyField"), "api_key");
    f.alerts.scriptNextAnswer("View Existing Variable");
    sheet.saveAction()->trigger();
    ASSERT_NE(f.alerts.lastAlert(), nullptr);
    EXPECT_EQ(f.alerts.lastAlert()->buttonTexts(), (QStringList{"OK", "View Existing Variable"}));
    EXPECT_EQ(f.alerts.lastAlert()->informativeText, "Ya existe una variable con esta clave en 'development'\n\n"
                                                     "Edita la variable existente o elige un nombre diferente.");
    EXPECT_EQ(stack.depth(), 2) << "the new variable's editor gave way";
    EXPECT_EQ(stack.topPage()->route(), QVariant::fromValue(VariableRoute::variableEditor(project, dev, existing)));
}

// The sheet asks through the alert presenter: "Cancel" goes back to editing, "Keep Other Change" shows
// the stored variable, "Overwrite" saves over it and closes.
TEST_F(VariableEditorSheetTest, SavingOverAnotherProgramsChangeAsksFirst) {
    auto made = f.addVariable(project, "AWS_REGION", {dev->id()}, false, "us-east-1");
    auto& sheet = open(made);
    auto* value = child<QLineEdit>(sheet, "variableValueField");
    value->clear();
    QTest::keyClicks(value, "eu-west-1");
    changeAsAnotherProgram(f.storePath(), "AWS_REGION", [](Variable& v) {
        v.setValue("ap-south-1");
        v.setNotes(std::string("set by tolvo-mcp"));
    });

    f.alerts.scriptNextAnswer("Cancel");
    sheet.saveAction()->trigger();
    f.background.runAll();
    ASSERT_NE(f.alerts.lastAlert(), nullptr);
    EXPECT_EQ(f.alerts.lastAlert()->title, "Variable Changed Elsewhere");
    EXPECT_EQ(f.alerts.lastAlert()->text, "\u201CAWS_REGION\u201D was changed by another program after you opened it.");
    EXPECT_EQ(f.alerts.lastAlert()->buttonTexts(), (QStringList{"Cancel", "Keep Other Change", "Overwrite"}));
    EXPECT_EQ(stack.topPage(), &sheet);
    EXPECT_EQ(value->text(), "eu-west-1");
    EXPECT_EQ(made->value(), "ap-south-1");

    // Keep Other Change loads the stored value and notes into the fields.
    f.alerts.scriptNextAnswer("Keep Other Change");
    sheet.saveAction()->trigger();
    f.background.runAll();
    EXPECT_EQ(stack.topPage(), &sheet);
    EXPECT_EQ(value->text(), "ap-south-1");
    EXPECT_EQ(child<QPlainTextEdit>(sheet, "variableNotesField")->toPlainText(), "set by tolvo-mcp");

    value->clear();
    QTest::keyClicks(value, "eu-west-1");
    // A second change by the other program makes the next save ask again. Overwrite then writes
    // the typed value, keeps the stored notes and closes the sheet.
    changeAsAnotherProgram(f.storePath(), "AWS_REGION", [](Variable& v) { v.setValue("sa-east-1"); });
    f.alerts.scriptNextAnswer("Overwrite");
    sheet.saveAction()->trigger();
    f.background.runAll();
    EXPECT_EQ(stack.depth(), 1) << "saved and closed";
    EXPECT_EQ(made->value(), "eu-west-1");
    EXPECT_EQ(made->notes(), "set by tolvo-mcp");
}

// Notes keep what was typed: a no-break space stays one.
TEST_F(VariableEditorSheetTest, NotesKeepNoBreakSpaces) {
    auto& sheet = open();
    child<QPlainTextEdit>(sheet, "variableNotesField")->insertPlainText(QStringLiteral("a\u00A0b\nc"));
    EXPECT_EQ(sheet.viewModel().notes(), QStringLiteral("a\u00A0b\nc"));
}

TEST_F(VariableEditorSheetTest, DeleteVariableAsksThenDeletesAndCloses) {
    auto made = f.addVariable(project, "GONE_SOON", {dev->id()});
    auto& sheet = open(made);
    EXPECT_EQ(sheet.title(), "Edit Variable");
    f.alerts.scriptNextAnswer("Delete");
    child<QPushButton>(sheet, "deleteVariableButton")->click();
    EXPECT_EQ(f.alerts.lastAlert()->informativeText, "Are you sure you want to delete this variable?");
    EXPECT_TRUE(made->isDeleted());
    EXPECT_EQ(stack.depth(), 1);
}

// Return in the key field, the value field and the secret toggle triggers Save, but only while
// Save is enabled: with no key it does nothing. In the notes field, Return inserts a line break.
TEST_F(VariableEditorSheetTest, ReturnInTheOneLineFieldsAndTheSwitchSavesAndInTheNotesBreaksTheLine) {
    struct Case {
        const char* field;
        const char* key;
    };
    for (const Case c : {Case{"variableKeyField", "FROM_KEY"}, Case{"variableValueField", "FROM_VALUE"},
                         Case{"variableSecretToggle", "FROM_SWITCH"}}) {
        auto& sheet = open();
        auto* field = child<QWidget>(sheet, c.field);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(sheet.viewModel().isSaving()) << c.field << ": without a key Save is off, and so is Return";
        EXPECT_EQ(stack.topPage(), &sheet);
        QTest::keyClicks(child<QLineEdit>(sheet, "variableKeyField"), c.key);
        ASSERT_TRUE(sheet.saveAction()->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(sheet.viewModel().isSaving()) << c.field;
        f.background.runAll();
        EXPECT_NE(f.find(c.key), nullptr) << c.field;
        EXPECT_EQ(stack.depth(), 1) << c.field;
    }

    auto& sheet = open();
    QTest::keyClicks(child<QLineEdit>(sheet, "variableKeyField"), "NOTED");
    auto* notes = child<QPlainTextEdit>(sheet, "variableNotesField");
    QTest::keyClicks(notes, "one");
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "two");
    EXPECT_EQ(notes->toPlainText(), "one\ntwo");
    EXPECT_FALSE(sheet.viewModel().isSaving()) << "Return in the notes is a line break";
    EXPECT_EQ(stack.topPage(), &sheet);
}

} // namespace
} // namespace tolvo::app
