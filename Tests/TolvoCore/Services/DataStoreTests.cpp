/*
 * Tests DataStore through the DataStoreWorld fixture: project listing and lookup, environment
 * lookup, order and deletion, the rules that decide which variable a set updates, notes and order
 * of new variables, secrets split between keyring and file, deletions and secret migration.
 * Assertions check the returned objects, raw row counts read from the file with rowCount, and
 * secrets read through inKeyring and inFile. One test also calls recordDeletion::deleteEnvironment
 * on a separately opened context, once with every row read at opening and once with lists read on
 * demand.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "DataStoreTestSupport.hpp"
#include "TolvoCore/Services/RecordDeletion.hpp"

using namespace tolvo;
using tolvo::testing::DataStoreWorld;
using tolvo::testing::rowCount;
using Operation = tolvo::platform::MemoryKeyring::Operation;

namespace {

// Each test gets a fresh DataStoreWorld, so folder, keyring and store never carry over between
// tests.
class DataStoreTest : public ::testing::Test, protected DataStoreWorld {
protected:
    // Keeps the order of the given list, so a test can check both which variables came back and
    // their order.
    std::vector<std::string> keysOf(const std::vector<std::shared_ptr<Variable>>& variables) {
        std::vector<std::string> keys;
        for (const auto& v : variables) keys.push_back(v->key());
        return keys;
    }
    // Dereferences the looked-up environment, so the name must exist in the project.
    std::vector<std::shared_ptr<Variable>> list(const std::shared_ptr<Project>& p, const std::string& environment) {
        return store.listVariables(*env(p, environment), *p);
    }
};

} // namespace

// Each name goes into the message as given, quotes, spaces and the empty name included, and none
// of these errors offers a recovery suggestion.
TEST(DataStoreError, MessagesEmbedTheNameUnchanged) {
    struct Case {
        DataStoreError error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {DataStoreError::projectNotFound("Web"), "Project 'Web' not found"},
        {DataStoreError::environmentNotFound(" Production "), "Environment ' Production ' not found"},
        {DataStoreError::variableNotFound("API_'KEY"), "Variable 'API_'KEY' not found"},
        {DataStoreError::projectNotFound(""), "Project '' not found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.message);
        EXPECT_FALSE(c.error.recoverySuggestion().has_value());
    }
    EXPECT_EQ(DataStoreError::environmentNotFound("x").errorCase(), DataStoreError::Case::environmentNotFound);
    EXPECT_EQ(DataStoreError::variableNotFound("KEY").name(), "KEY");
}

// Expected order is alpha, web and Web in either order, web2, web10: digits compare as numbers, so
// 2 comes before 10, and letter case only breaks ties.
TEST_F(DataStoreTest, ProjectsAreListedInFileBrowserOrderAndFoundByExactName) {
    for (const char* name : {"web10", "Web", "web2", "alpha", "web"}) store.createProject(name, "folder.fill");
    std::vector<std::string> names;
    for (const auto& p : store.listProjects()) names.push_back(p->name());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "alpha");
    // Names that differ only in letter case sit next to each other, before the numbered ones.
    EXPECT_TRUE((names[1] == "web" && names[2] == "Web") || (names[1] == "Web" && names[2] == "web"));
    EXPECT_EQ(names[3], "web2");
    EXPECT_EQ(names[4], "web10");

    struct Lookup {
        std::string name;
        std::optional<std::string> found;
    };
    // Lookup is exact: "WEB", a leading space or a trailing space finds nothing, even though
    // sorting ignored case.
    for (const Lookup& l : std::vector<Lookup>{{"Web", "Web"}, {"web", "web"}, {"WEB", {}}, {" web", {}}, {"web2 ", {}}}) {
        SCOPED_TRACE(l.name);
        auto project = store.getProject(l.name);
        EXPECT_EQ(project ? std::optional(project->name()) : std::nullopt, l.found);
    }
    auto web = store.getProject("web");
    // EXPECT_EQ on shared_ptr compares pointers, so lookup by id must return the very instance
    // lookup by name gave.
    EXPECT_EQ(store.getProject(web->id()), web);
    EXPECT_EQ(store.getProject(Uuid::random()), nullptr);
}

TEST_F(DataStoreTest, CreatingAProjectSavesItWithItsEnvironmentsInOneGo) {
    auto web = project("Web");
    EXPECT_EQ(web->colorHex(), "#8E8E93");
    EXPECT_EQ(web->icon(), "folder.fill");
    // No pending changes means createProject saved project and environments itself; the row counts
    // then confirm them in the file.
    EXPECT_FALSE(store.context().hasChanges());
    EXPECT_EQ(rowCount(storePath, "Project"), 1);
    EXPECT_EQ(rowCount(storePath, "EnvironmentGroup"), 3);

    std::vector<std::string> seen;
    for (const auto& g : store.listEnvironments(*web)) {
        seen.push_back(g->name() + "/" + g->icon() + "/" + std::to_string(g->order()));
        EXPECT_FALSE(g->isDefault());
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"development/hammer.fill/0", "preview/eye.fill/1", "production/shippingbox.fill/2"}));

    // Stored as given: no trimming, no duplicate check.
    auto same = store.createProject(" Web", "");
    EXPECT_EQ(same->name(), " Web");
    EXPECT_EQ(same->icon(), "");
    EXPECT_TRUE(store.listEnvironments(*same).empty());
}

// After deleting Web, what remains is Api's project row, its three environments and its one TOKEN
// variable with its secret in both stores.
TEST_F(DataStoreTest, DeletingAProjectRemovesAllItsRowsAndSecretsAndNothingElse) {
    auto web = project("Web");
    auto api = project("Api");
    auto webSecret = set(web, "TOKEN", "web-token", {"development", "production"}, true);
    set(web, "PLAIN", "plain", {"preview"});
    auto apiSecret = set(api, "TOKEN", "api-token", {"development"}, true);

    store.deleteProject(*web);
    EXPECT_TRUE(web->isDeleted());
    EXPECT_EQ(rowCount(storePath, "Project"), 1);
    EXPECT_EQ(rowCount(storePath, "EnvironmentGroup"), 3);
    EXPECT_EQ(rowCount(storePath, "Variable"), 1);
    EXPECT_EQ(inKeyring(webSecret->id()), std::nullopt);
    EXPECT_EQ(inFile(webSecret->id()), std::nullopt);
    EXPECT_EQ(inKeyring(apiSecret->id()), "api-token");
    EXPECT_EQ(inFile(apiSecret->id()), "api-token");
    EXPECT_EQ(store.getProject("Web"), nullptr);

    store.deleteProject(*web); // already gone: nothing happens
    EXPECT_EQ(rowCount(storePath, "Project"), 1);
}

// Matching lowercases both names with Unicode rules and treats canonically equivalent spellings
// alike, but surrounding spaces still make a name different.
TEST_F(DataStoreTest, EnvironmentNamesMatchAfterUnicodeLowerCasingWithoutTrimming) {
    auto web = project("Web");
    store.createEnvironment("Ärger", "folder.fill", *web);
    struct Lookup {
        std::string name;
        std::optional<std::string> found;
    };
    for (const Lookup& l : std::vector<Lookup>{{"Production", "production"},
                                               {"PRODUCTION", "production"},
                                               {" production", {}},
                                               {"production ", {}},
                                               {"ärger", "Ärger"},
                                               {"A\xCC\x88RGER", "Ärger"}, // decomposed Ä
                                               {"staging", {}}}) {
        SCOPED_TRACE(l.name);
        auto found = store.getEnvironment(l.name, *web);
        EXPECT_EQ(found ? std::optional(found->name()) : std::nullopt, l.found);
    }
}

// A new environment's order is the number of environments the project has: after preview is
// deleted Web has two, so Staging gets 2, the same as production, and the list keeps production
// first.
TEST_F(DataStoreTest, NewEnvironmentsTakeTheCountAsOrderAndEqualOrdersKeepListOrder) {
    auto bare = store.createProject("Bare", "folder.fill");
    EXPECT_TRUE(store.listEnvironments(*bare).empty());
    EXPECT_EQ(store.getEnvironment("development", *bare), nullptr);
    EXPECT_EQ(store.createEnvironment("first", "star", *bare)->order(), 0);

    auto web = project("Web");
    store.deleteEnvironment(*env(web, "preview"), *web);
    auto staging = store.createEnvironment(" Staging", "s", *web);
    EXPECT_EQ(staging->order(), 2);
    EXPECT_EQ(staging->name(), " Staging");
    EXPECT_FALSE(staging->isDefault());
    std::vector<std::string> names;
    for (const auto& g : store.listEnvironments(*web)) names.push_back(g->name());
    EXPECT_EQ(names, (std::vector<std::string>{"development", "production", " Staging"}));
    // Four rows: Web's three less preview, plus Staging, plus Bare's "first".
    EXPECT_EQ(rowCount(storePath, "EnvironmentGroup"), 4);
}

// Deleting production: SHARED keeps only development and its secret; ONLY and PLAIN, which had
// nothing else, are deleted, ONLY's secret from both stores; the other project's same-named
// variable is untouched.
TEST_F(DataStoreTest, DeletingAnEnvironmentNarrowsSharedVariablesAndDeletesThoseLeftWithout) {
    auto web = project("Web");
    auto other = project("Other");
    auto shared = set(web, "SHARED", "s", {"development", "production"}, true);
    auto only = set(web, "ONLY", "o", {"production"}, true);
    auto plainOnly = set(web, "PLAIN", "p", {"production"});
    auto elsewhere = set(web, "DEV", "d", {"development"});
    auto otherSecret = set(other, "ONLY", "other", {"production"}, true);
    const auto development = env(web, "development");

    store.deleteEnvironment(*env(web, "production"), *web);

    EXPECT_EQ(shared->environments(), std::set<Uuid>{development->id()});
    EXPECT_FALSE(shared->isShared());
    EXPECT_EQ(inFile(shared->id()), "s");
    EXPECT_TRUE(only->isDeleted());
    EXPECT_TRUE(plainOnly->isDeleted());
    EXPECT_EQ(inKeyring(only->id()), std::nullopt);
    EXPECT_EQ(inFile(only->id()), std::nullopt);
    EXPECT_EQ(elsewhere->environmentIDs(), development->id().uuidString());
    EXPECT_EQ(inFile(otherSecret->id()), "other");
    EXPECT_EQ(keysOf(list(web, "development")), (std::vector<std::string>{"SHARED", "DEV"}));
    // Left are SHARED, DEV and the other project's ONLY; the five environments are Web's two and
    // Other's three.
    EXPECT_EQ(rowCount(storePath, "Variable"), 3);
    EXPECT_EQ(rowCount(storePath, "EnvironmentGroup"), 5);
    EXPECT_FALSE(store.context().hasChanges());
}

// The variables of an environment are those linked to its project and those that name the project by
// its identifier only (linked nowhere, or to another project). A context that read every row at opening
// (the application's) and one that reads lists on demand (tolvo-mcp's) find the same ones; the latter
// reads no variable of a project that has nothing to do with the deletion.
TEST(DataStoreEnvironmentDeletion, FindsVariablesByLinkOrIdentifierAndReadsNoUnrelatedProject) {
    // The same scenario runs once per loading mode, each with a fresh world.
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "lists read on demand" : "every row read at opening");
        DataStoreWorld world;
        auto web = world.project("Web");
        auto other = world.project("Other");
        auto unrelated = world.project("Unrelated");
        std::vector<DataStore::VariableValue> many;
        // 300 variables in the unrelated project, so any reading of them during the deletion shows
        // up in the count below.
        for (int i = 0; i < 300; ++i) many.push_back({"KEY_" + std::to_string(i), "v", false, std::nullopt});
        world.store.setVariables(many, {world.env(unrelated, "production")}, *unrelated);
        const Uuid development = world.env(web, "development")->id(), production = world.env(web, "production")->id();
        world.set(web, "SHARED", "s", {"development", "production"});
        world.set(web, "LINKED_ONLY", "l", {"production"}, true);
        auto& context = world.store.context();
        // Builds rows the store itself would not make: a variable whose projectID names one
        // project, attached to another or to none. With a project it is attached through
        // setProject and not inserted by hand; secrets keep the placeholder in the record and the
        // real value goes through the keychain.
        const auto add = [&](const std::string& key, const std::set<Uuid>& environments, const Uuid& projectID,
                             const std::shared_ptr<Project>& linkedTo, bool secret) {
            auto variable = Variable::create(key, secret ? std::string(Variable::securedPlaceholder) : "v", secret, std::nullopt,
                                             0, environments, projectID);
            if (linkedTo)
                variable->setProject(linkedTo);
            else
                context.insert(variable);
            context.save();
            if (secret) world.keychain.save("n", variable->id());
            return variable->id();
        };
        // NAMED_ONLY names Web only by id and lists only production, so it must be deleted and its
        // id returned as a secret.
        const Uuid namedOnly = add("NAMED_ONLY", {production}, web->id(), nullptr, true);
        add("NAMED_SHARED", {development, production}, web->id(), nullptr, false);
        // Linked to Other but naming Web by id: it belongs to Web's production and is deleted, as
        // the final map shows.
        add("NAMED_ELSEWHERE", {production}, web->id(), other, false);
        // Other's own variable in Web's production environment id only; it must stay as it is.
        add("OTHERS_OWN", {production}, other->id(), other, false);
        const Uuid linkedOnly = world.store.getVariable("LINKED_ONLY", *world.env(web, "production"), *web)->id();

        auto configuration = ModelConfiguration::file(world.storePath);
        configuration.loadListsOnDemand = onDemand;
        ModelContainer container(configuration);
        auto& reader = container.mainContext();
        std::shared_ptr<Project> project;
        for (const auto& candidate : reader.fetch<Project>())
            if (candidate->name() == "Web") project = candidate;
        ASSERT_NE(project, nullptr);
        std::shared_ptr<EnvironmentGroup> environment;
        for (const auto& group : project->groups())
            if (group->id() == production) environment = group;
        ASSERT_NE(environment, nullptr);
        // Everything touched after this count is visited below; any visited Variable of the
        // unrelated project counts as a read.
        const auto before = reader.changeCount();
        // The result lists the ids whose secrets must be removed; an empty optional would mean
        // failure, so it must have a value.
        const auto secrets = recordDeletion::deleteEnvironment(reader, *environment, *project);
        ASSERT_TRUE(secrets.has_value());
        EXPECT_EQ(std::set<Uuid>(secrets->begin(), secrets->end()), (std::set<Uuid>{namedOnly, linkedOnly}));
        std::size_t unrelatedRead = 0;
        EXPECT_TRUE(reader.touchedSince(before, [&](PersistentModel& record) {
            if (&record.entity() == &Variable::schemaMetadata() &&
                static_cast<Variable&>(record).projectID() == unrelated->id().uuidString())
                ++unrelatedRead;
        }));
        EXPECT_EQ(unrelatedRead, 0u);

        // What the file holds now, read whole.
        ModelContainer check(ModelConfiguration::file(world.storePath));
        std::map<std::string, std::string> environments;
        for (const auto& variable : check.mainContext().fetch<Variable>())
            if (variable->projectID() != unrelated->id().uuidString()) environments[variable->key()] = variable->environmentIDs();
        // Only SHARED and NAMED_SHARED survive, narrowed to development; OTHERS_OWN keeps
        // production.
        EXPECT_EQ(environments, (std::map<std::string, std::string>{{"SHARED", development.uuidString()},
                                                                    {"NAMED_SHARED", development.uuidString()},
                                                                    {"OTHERS_OWN", production.uuidString()}}));
    }
}

// A set only updates a variable of the key that applies to one of the given environments;
// otherwise it creates a new record.
TEST_F(DataStoreTest, ASetUpdatesOnlyAVariableThatAppliesToOneOfTheEnvironments) {
    auto web = project("Web");
    auto production = set(web, "API_URL", "https://prod", {"production"});

    // Only in production: development gets a record of its own.
    auto development = set(web, "API_URL", "https://dev", {"development"});
    EXPECT_NE(development, production);
    EXPECT_EQ(production->value(), "https://prod");
    EXPECT_EQ(rowCount(storePath, "Variable"), 2);

    // One applies to development (first in the list), another only to production: the first is
    // updated and widened to production, the production-only one stays.
    auto dbDevelopment = set(web, "DB_URL", "dev", {"development"});
    auto dbProduction = set(web, "DB_URL", "prod", {"production"});
    EXPECT_NE(dbDevelopment, dbProduction);
    auto widened = set(web, "DB_URL", "both", {"development", "production"});
    EXPECT_EQ(widened, dbDevelopment);
    EXPECT_EQ(widened->value(), "both");
    EXPECT_EQ(widened->environments(), (std::set<Uuid>{env(web, "development")->id(), env(web, "production")->id()}));
    EXPECT_EQ(dbProduction->value(), "prod");
    EXPECT_EQ(dbProduction->environments(), std::set<Uuid>{env(web, "production")->id()});
    EXPECT_EQ(list(web, "production").size(), 3u);
    EXPECT_EQ(rowCount(storePath, "Variable"), 4);

    // Letter case counts in keys; canonically equivalent keys are the same key.
    EXPECT_NE(set(web, "Api_Url", "x", {"development"}), development);
    auto cafe = set(web, "CAF\xC3\x89", "1", {"development"});
    EXPECT_EQ(set(web, "CAFE\xCC\x81", "2", {"development"}), cafe);
    EXPECT_EQ(store.getVariable("CAFE\xCC\x81", *env(web, "development"), *web), cafe);
    EXPECT_EQ(store.getVariable("api_url", *env(web, "development"), *web), nullptr);
    // Found only in an environment the variable lists: preview has none, and development gives the
    // development record.
    EXPECT_EQ(store.getVariable("API_URL", *env(web, "preview"), *web), nullptr);
    EXPECT_EQ(store.getVariable("API_URL", *env(web, "development"), *web)->value(), "https://dev");
}

// Absent notes leave the stored notes alone; an empty string replaces them; a new variable without
// notes has none.
TEST_F(DataStoreTest, NotesAbsentKeepTheOldOnesAndEmptyNotesAreStored) {
    auto web = project("Web");
    auto variable = set(web, "KEY", "1", {"development"}, false, "first note");
    set(web, "KEY", "2", {"development"});
    EXPECT_EQ(variable->notes(), "first note");
    EXPECT_EQ(variable->value(), "2");
    set(web, "KEY", "3", {"development"}, false, "");
    EXPECT_EQ(variable->notes(), std::optional<std::string>(""));
    EXPECT_EQ(set(web, "NEW", "v", {"development"})->notes(), std::nullopt);
    EXPECT_FALSE(store.context().hasChanges());
}

// A new variable's order is how many variables the project has: P1 and P2 exist, so D1 gets 2.
// After P1 is deleted P2 and D1 remain, so D2 also gets 2.
TEST_F(DataStoreTest, ANewVariablesOrderCountsAllTheProjectsVariables) {
    auto web = project("Web");
    set(web, "P1", "x", {"production"});
    set(web, "P2", "x", {"production"});
    auto first = set(web, "D1", "x", {"development"});
    EXPECT_EQ(first->order(), 2);
    store.deleteVariable(*set(web, "P1", "x", {"production"}));
    auto second = set(web, "D2", "x", {"development"});
    EXPECT_EQ(second->order(), 2); // shares its order after the deletion
    auto third = set(web, "D0", "x", {"development"});
    third->setOrder(1);
    store.context().save();
    // D0 was moved to order 1; D1 and D2 share order 2 and stay in creation order.
    EXPECT_EQ(keysOf(list(web, "development")), (std::vector<std::string>{"D0", "D1", "D2"}));

    // No environment given: a variable that no environment lists.
    auto nowhere = store.setVariable("NOWHERE", "x", false, std::nullopt, {}, *web);
    EXPECT_TRUE(nowhere->environments().empty());
    EXPECT_EQ(nowhere->order(), 4);
    for (const char* name : {"development", "preview", "production"})
        for (const auto& v : list(web, name)) EXPECT_NE(v->key(), "NOWHERE");
}

TEST_F(DataStoreTest, SecretsGoToTheSecretServiceAndTheRecordKeepsThePlaceholder) {
    auto web = project("Web");
    auto secret = set(web, "TOKEN", "s3cret", {"development"}, true, "note");
    EXPECT_TRUE(secret->isSecret());
    EXPECT_EQ(secret->value(), "[SECURED]");
    EXPECT_EQ(keyring.secret(service, secret->id().uuidString()), "s3cret");
    EXPECT_EQ(inFile(secret->id()), "s3cret");
    // Read with plain SQL to show the real value never reaches the store file.
    EXPECT_EQ(tolvo::testing::rawConnection(storePath).queryText("SELECT \"value\" FROM \"Variable\""), "[SECURED]");

    // Turning a plain variable secret takes the value out of the record.
    auto plain = set(web, "PLAIN", "visible", {"development"});
    EXPECT_EQ(set(web, "PLAIN", "hidden", {"development"}, true), plain);
    EXPECT_TRUE(plain->isSecret());
    EXPECT_EQ(plain->value(), "[SECURED]");
    EXPECT_EQ(inFile(plain->id()), "hidden");

    // A keyring that refuses is not a failure: the file serves.
    keyring.failNext(Operation::store);
    set(web, "TOKEN", "second", {"development"}, true);
    EXPECT_EQ(inFile(secret->id()), "second");
}

TEST_F(DataStoreTest, APlainSetOfASecretVariableKeepsItSecret) {
    auto web = project("Web");
    auto secret = set(web, "TOKEN", "old", {"development"}, true);
    // A non-secret set of a secret variable updates the secret in both stores, stays secret, and
    // widening to preview makes it shared.
    auto result = set(web, "TOKEN", "new", {"development", "preview"}, false, "n");
    EXPECT_EQ(result, secret);
    EXPECT_TRUE(result->isSecret());
    EXPECT_EQ(result->value(), "[SECURED]");
    EXPECT_EQ(inKeyring(secret->id()), "new");
    EXPECT_EQ(inFile(secret->id()), "new");
    EXPECT_EQ(result->notes(), "n");
    EXPECT_TRUE(result->isShared());
    // Re-read from the file, the single row still holds only the placeholder.
    ModelContainer reread(ModelConfiguration::file(storePath));
    auto stored = reread.mainContext().fetch<Variable>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->value(), "[SECURED]");
    EXPECT_TRUE(stored[0]->isSecret());
}

TEST_F(DataStoreTest, DeletingAVariableRemovesItEverywhereThenItsSecret) {
    auto web = project("Web");
    auto secret = set(web, "TOKEN", "s", {"development", "production"}, true);
    store.deleteVariable(*secret);
    EXPECT_TRUE(secret->isDeleted());
    EXPECT_TRUE(list(web, "development").empty());
    EXPECT_TRUE(list(web, "production").empty());
    EXPECT_EQ(inKeyring(secret->id()), std::nullopt);
    EXPECT_EQ(inFile(secret->id()), std::nullopt);
    EXPECT_EQ(rowCount(storePath, "Variable"), 0);
    // Deleting again must not throw or change anything.
    store.deleteVariable(*secret); // already gone: nothing happens
}

// Migration copies secrets found only in the keyring into the file and never overwrites one the
// file already has.
TEST_F(DataStoreTest, MigrationCopiesKeyringOnlySecretsIntoTheFile) {
    auto web = project("Web");
    set(web, "PLAIN", "p", {"development"});
    store.migrateSecretsForCLI();
    // With no secret variable, migration must not ask the keyring at all.
    EXPECT_EQ(keyring.callCount(Operation::lookup), 0u); // no secret variable: the secret service is not asked

    auto secret = set(web, "TOKEN", "in both", {"development"}, true);
    auto keyringOnly = set(web, "OLD", "x", {"production"}, true);
    // OLD is removed from the file and planted in the keyring, TOKEN gets a different keyring
    // value, so only OLD should be copied.
    storage.remove(keyringOnly->id());
    keyring.plant(service, keyringOnly->id().uuidString(), "from keyring");
    keyring.plant(service, secret->id().uuidString(), "keyring differs");

    store.migrateSecretsForCLI();
    EXPECT_EQ(inFile(keyringOnly->id()), "from keyring");
    EXPECT_EQ(inFile(secret->id()), "in both"); // never replaced

    storage.remove(keyringOnly->id());
    // With file writes failing, migration swallows the error and the file stays without the
    // secret.
    storage.failNextWrites();
    EXPECT_NO_THROW(store.migrateSecretsForCLI());
    EXPECT_EQ(inFile(keyringOnly->id()), std::nullopt);
}

// Another program (or this one after a restart) deletes a project it never read the variables of:
// the secrets of every one of them go too.
TEST_F(DataStoreTest, DeletingAProjectNotReadYetRemovesEverySecretOfIt) {
    auto web = project("Web");
    auto first = set(web, "TOKEN", "t", {"development"}, true);
    auto second = set(web, "KEY", "k", {"production"}, true);
    // A second store over the same file and keychain, which has read no variable of Web before
    // deleting it.
    DataStore other(ModelConfiguration::file(storePath), keychain);
    auto webThere = other.getProject("Web");
    ASSERT_NE(webThere, nullptr);
    other.deleteProject(*webThere);
    EXPECT_EQ(rowCount(storePath, "Variable"), 0);
    EXPECT_EQ(inFile(first->id()), std::nullopt);
    EXPECT_EQ(inFile(second->id()), std::nullopt);
    EXPECT_EQ(inKeyring(second->id()), std::nullopt);
}
