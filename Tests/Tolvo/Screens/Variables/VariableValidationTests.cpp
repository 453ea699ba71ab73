/*
 * Tests for the validation error texts shown when a variable is saved, and for the duplicate-key
 * check of the variable view model against a real store. ValidateKeyTest fills a store with
 * variables shaped for each edge case, and one table drives both duplicateKeyError, which returns
 * the error, and validateKey, which throws the same error.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VariableTestSupport.hpp"
#include "Tolvo/Screens/Variables/VariableValidationError.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"

namespace tolvo::app {
namespace {

using Case = VariableValidationError::Case;

// The recovery suggestion both duplicate cases carry; the other cases carry none.
const std::string suggestion = "Edita la variable existente o elige un nombre diferente.";

struct ErrorTextCase {
    const char* name;
    VariableValidationError error;
    std::string description;
    std::optional<std::string> recoverySuggestion;
    bool carriesExistingID;
};

// The list form takes the names joined with ", " even for one name, and an empty list leaves "en:
// " with nothing after it; names go in unescaped, commas and quotes included.
TEST(VariableValidationError, TextsSuggestionsAndExistingIDOfEveryCase) {
    const Uuid existing = Uuid::random();
    const std::vector<ErrorTextCase> cases = {
        {"one environment", VariableValidationError::duplicateInEnvironment("production", existing),
         "Ya existe una variable con esta clave en 'production'", suggestion, true},
        {"several environments", VariableValidationError::duplicateAcrossEnvironments({"development", "preview"}, existing),
         "Ya existe una variable con esta clave en: development, preview", suggestion, true},
        {"no name left", VariableValidationError::duplicateAcrossEnvironments({}, existing),
         "Ya existe una variable con esta clave en: ", suggestion, true},
        {"one name in the list form", VariableValidationError::duplicateAcrossEnvironments({"staging"}, existing),
         "Ya existe una variable con esta clave en: staging", suggestion, true},
        {"names inserted unchanged", VariableValidationError::duplicateInEnvironment("it's, odd", existing),
         "Ya existe una variable con esta clave en 'it's, odd'", suggestion, true},
        {"empty key", VariableValidationError::emptyKey(), "La clave de la variable no puede estar vac\u00EDa", std::nullopt,
         false},
        {"no environment", VariableValidationError::noEnvironmentsSelected(), "Selecciona al menos un entorno", std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_EQ(c.error.recoverySuggestion(), c.recoverySuggestion);
        EXPECT_EQ(c.error.existingVariableID().has_value(), c.carriesExistingID);
        if (c.carriesExistingID) {
            EXPECT_EQ(*c.error.existingVariableID(), existing);
        }
    }
}

// The "í" of "vacía" takes two bytes in UTF-8 and one UTF-16 unit, hence 45 bytes but 44
// characters, which holds only if the text is stored as UTF-8.
TEST(VariableValidationError, TheEmptyKeyTextHasFortyFourCharactersInFortyFiveBytes) {
    const std::string text = VariableValidationError::emptyKey().errorDescription();
    EXPECT_EQ(text.size(), 45u);
    EXPECT_EQ(QString::fromStdString(text).size(), 44);
}

// The store the duplicate-key check runs against: project "web" with its three default environments
// and a second project "api".
class ValidateKeyTest : public ::testing::Test {
protected:
    // TWICE is added twice with a save between, so firstTwice is earlier in store order; STALE
    // names only environments of no project, and HALF one of those plus production.
    void SetUp() override {
        web = fixture.addProject("web");
        api = fixture.addProject("api");
        dev = env("development");
        preview = env("preview");
        prod = env("production");
        shared = fixture.addVariable(web, "API_KEY", {dev, preview});
        fixture.addVariable(web, "DB_URL", {prod});
        fixture.addVariable(api, "API_KEY", {VariableFixture::environment(*api, "development")->id()});
        // ORPHAN is given no project object, only web's ID afterwards, so it names web without
        // being linked to it.
        orphan = fixture.addVariable(nullptr, "ORPHAN", {dev});
        orphan->setProjectID(web->id());
        stale = fixture.addVariable(web, "STALE", {ghostA, ghostB});
        half = fixture.addVariable(web, "HALF", {ghostA, prod});
        firstTwice = fixture.addVariable(web, "TWICE", {dev});
        fixture.context().save();
        fixture.addVariable(web, "TWICE", {dev, preview});
        fixture.context().save();
    }
    Uuid env(const std::string& name) const { return VariableFixture::environment(*web, name)->id(); }

    using VariableFixture = testing::VariableFixture;
    VariableFixture fixture;
    std::shared_ptr<Project> web, api;
    Uuid dev, preview, prod;
    // Random IDs that belong to no environment in the store.
    const Uuid ghostA = Uuid::random(), ghostB = Uuid::random();
    std::shared_ptr<Variable> shared, orphan, stale, half, firstTwice;
};

// Keys match exactly, case and spaces included; clashing environments are named in the project's
// order, not in the order of the set passed; IDs missing from the project are left out of the
// names yet still make a clash, as STALE and HALF show.
TEST_F(ValidateKeyTest, EdgeCasesOfTheDuplicateCheck) {
    struct KeyCase {
        const char* name;
        std::string key;
        std::set<Uuid> environments;
        std::optional<Uuid> excluding;
        std::shared_ptr<Project> project;
        std::optional<VariableValidationError> expected;
    };
    const std::vector<KeyCase> cases = {
        {"no overlap with the holder's environments", "API_KEY", {prod}, std::nullopt, web, std::nullopt},
        {"one overlapping environment",
         "API_KEY",
         {preview},
         std::nullopt,
         web,
         VariableValidationError::duplicateInEnvironment("preview", shared->id())},
        {"two overlapping environments, in the project's order",
         "API_KEY",
         {prod, preview, dev},
         std::nullopt,
         web,
         VariableValidationError::duplicateAcrossEnvironments({"development", "preview"}, shared->id())},
        {"the edited variable never clashes with itself", "API_KEY", {dev, preview}, shared->id(), web, std::nullopt},
        {"letter case differs", "api_key", {dev}, std::nullopt, web, std::nullopt},
        {"surrounding spaces differ", " API_KEY", {dev}, std::nullopt, web, std::nullopt},
        {"a key of another project is free",
         "DB_URL",
         {VariableFixture::environment(*api, "production")->id()},
         std::nullopt,
         api,
         std::nullopt},
        {"an unlinked variable never clashes, even naming the project", "ORPHAN", {dev}, std::nullopt, web, std::nullopt},
        {"an overlap of environments no longer in the project",
         "STALE",
         {ghostA, ghostB},
         std::nullopt,
         web,
         VariableValidationError::duplicateAcrossEnvironments({}, stale->id())},
        {"an overlap of which one environment still exists",
         "HALF",
         {ghostA, prod},
         std::nullopt,
         web,
         VariableValidationError::duplicateInEnvironment("production", half->id())},
        {"the first clashing variable in store order is reported",
         "TWICE",
         {dev},
         std::nullopt,
         web,
         VariableValidationError::duplicateInEnvironment("development", firstTwice->id())},
        {"an empty environment set passes", "API_KEY", {}, std::nullopt, web, std::nullopt},
    };
    // The expected name orders assume web's three default environments with development first.
    ASSERT_EQ(web->groups().size(), 3u);
    ASSERT_EQ(web->groups()[0]->name(), "development") << "the default environments keep their order";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VariableViewModel::duplicateKeyError(c.key, c.environments, *c.project, c.excluding, fixture.context()),
                  c.expected);
        if (c.expected) {
            // Caught by hand rather than with EXPECT_THROW, so the thrown error can be compared
            // with the expected one.
            try {
                VariableViewModel::validateKey(c.key, c.environments, *c.project, c.excluding, fixture.context());
                ADD_FAILURE() << "validateKey did not throw";
            } catch (const VariableValidationError& error) {
                EXPECT_EQ(error, *c.expected);
            }
        } else {
            EXPECT_NO_THROW(VariableViewModel::validateKey(c.key, c.environments, *c.project, c.excluding, fixture.context()));
        }
    }
}

// A variable added through the fixture a moment ago is already found by the check, which reports
// its own ID.
TEST_F(ValidateKeyTest, UnsavedVariablesOfTheContextCount) {
    auto fresh = fixture.addVariable(web, "NEW_ONE", {prod});
    EXPECT_EQ(VariableViewModel::duplicateKeyError("NEW_ONE", {prod}, *web, std::nullopt, fixture.context()),
              VariableValidationError::duplicateInEnvironment("production", fresh->id()));
}

} // namespace
} // namespace tolvo::app
