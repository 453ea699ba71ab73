/*
 * Checks DataStore::setVariables, which applies a list of key and value entries to one project and
 * a set of environments in one pass and returns one exception pointer per entry, null on success.
 * Each test seeds a DataStoreWorld with the same five variables in the Web project. It then
 * compares the batch with setVariable calls made one at a time, makes secret storage fail, or
 * makes the save fail. describeProject reads everything back through a fresh container and a fresh
 * SecureStorage, so only what reached disk counts. Secret values are checked in both the secrets
 * file and the keyring through the world's inFile and inKeyring.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "DataStoreTestSupport.hpp"

using namespace tolvo;
using tolvo::testing::DataStoreWorld;
using tolvo::testing::describeStoreAndSecrets;
using Entries = std::vector<DataStore::VariableValue>;

namespace {

// A project's variables as a fresh reader of the store file and the secrets sees them, without
// identifiers (two worlds give their variables different ones).
std::string describeProject(DataStoreWorld& world, const std::string& projectName) {
    // A separate container on the store file sees only saved rows, not the world's unsaved
    // context.
    ModelContainer container(ModelConfiguration::file(world.storePath));
    auto projects =
        container.mainContext().fetch<Project>({.predicate = [&](const Project& p) { return p.name() == projectName; }});
    if (projects.empty()) return "no project";
    std::map<Uuid, std::string> environmentNames;
    // Group ids map to names so a variable's environments print by name; the set on the next lines
    // sorts them, which keeps the text independent of stored order.
    for (const auto& group : projects.front()->groups()) environmentNames[group->id()] = group->name();
    std::string text;
    std::size_t secrets = 0;
    for (const auto& v : projects.front()->variables()) {
        std::set<std::string> names;
        for (const auto& id : v->environments()) names.insert(environmentNames[id]);
        std::string environments;
        for (const auto& name : names) environments += name + ",";
        // File and keyring contents are looked up by id but printed by value, so two worlds with
        // different ids can produce the same text.
        text += v->key() + "=" + v->value() + " secret=" + std::to_string(v->isSecret()) +
                " notes=" + v->notes().value_or("<none>") + " order=" + std::to_string(v->order()) + " envs=" + environments +
                " file=" + world.inFile(v->id()).value_or("<none>") + " keyring=" + world.inKeyring(v->id()).value_or("<none>") +
                "\n";
        // This counts variables that have a secrets-file entry, so it can be compared with the
        // reader's total entries.
        if (world.inFile(v->id())) ++secrets;
    }
    // A new SecureStorage on the world's folder reads the secrets file as stored.
    SecureStorage reader(world.folder.path());
    text += "file entries " + std::to_string(reader.allSecretIds().size()) + " (" + std::to_string(secrets) +
            " of variables), keyring items " + std::to_string(world.keyring.itemCount());
    return text;
}

// What each world holds before the batch.
std::shared_ptr<Project> seed(DataStoreWorld& world) {
    auto web = world.project("Web");
    // Five variables get orders 0 to 4. SECRET is the only secret one and has notes "kept". SHARED
    // spans two environments and PROD_ONLY has only production.
    world.set(web, "PLAIN", "p", {"development"});
    world.set(web, "SECRET", "old", {"development"}, true, "kept");
    world.set(web, "SHARED", "s", {"development", "production"}, false, "n");
    world.set(web, "PROD_ONLY", "x", {"production"});
    world.set(web, "Caf\xC3\xA9", "c", {"development"});
    return web;
}

// Batches here target the development environment only.
std::vector<std::shared_ptr<EnvironmentGroup>> development(DataStoreWorld& world, const std::shared_ptr<Project>& project) {
    return {world.env(project, "development")};
}

std::size_t failures(const std::vector<std::exception_ptr>& results) {
    // Counts entries whose exception pointer is set, that is, failed entries.
    return static_cast<std::size_t>(std::count_if(results.begin(), results.end(), [](const auto& e) { return e != nullptr; }));
}

} // namespace

TEST(DataStoreBatch, ABatchEndsWhereSetsOneAfterAnotherEnd) {
    const Entries entries = {
        {"PLAIN", "p2"},
        {"SECRET", "new", false, std::nullopt}, // a secret stays secret
        {"NEW", "n1"},
        {"NEW", "n2", true},            // the variable the first entry created turns secret
        {"NEW", "n3", false},           // ... and stays so
        {"PROD_ONLY", "dev"},           // applies only elsewhere: a second variable
        {"Cafe\xCC\x81", "decomposed"}, // canonically the same key as the stored one
        {"SHARED", "s2", false, ""},
        {"TOKEN", "t", true, "note"},
        {"PLAIN", "p3", true}, // an existing plain variable turned secret
        {"EMPTY", ""},
    };
    // Two identical worlds: one takes the batch, the other the same entries one call at a time as
    // the reference.
    DataStoreWorld batched, oneByOne;
    auto web = seed(batched);
    auto webToo = seed(oneByOne);

    const auto results = batched.store.setVariables(entries, development(batched, web), *web);
    ASSERT_EQ(results.size(), entries.size());
    EXPECT_EQ(failures(results), 0u);
    for (const auto& e : entries)
        oneByOne.store.setVariable(e.key, e.value, e.isSecret, e.notes, development(oneByOne, webToo), *webToo);

    EXPECT_EQ(describeProject(batched, "Web"), describeProject(oneByOne, "Web"));
    // The batch is saved, so no unsaved changes remain.
    EXPECT_FALSE(batched.store.context().hasChanges());
    auto created = batched.store.getVariable("NEW", *batched.env(web, "development"), *web);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isSecret());
    // The file holds n3 although the last entry passed isSecret false: once secret, the variable
    // stays secret and takes the latest value.
    EXPECT_EQ(batched.inFile(created->id()), "n3");
    // A plain variable turned secret shows the "[SECURED]" placeholder in the store, with its
    // value held elsewhere.
    EXPECT_EQ(batched.store.getVariable("PLAIN", *batched.env(web, "development"), *web)->value(), "[SECURED]");
    // 9 rows are the 5 seeded variables plus NEW, a development-only PROD_ONLY, TOKEN and EMPTY.
    // Both PLAIN entries, SHARED and the decomposed key update existing rows.
    EXPECT_EQ(tolvo::testing::rowCount(batched.storePath, "Variable"), 9);

    // An empty batch returns an empty result list.
    EXPECT_TRUE(batched.store.setVariables({}, development(batched, web), *web).empty());
}

TEST(DataStoreBatch, AFailedSecretsFileWriteFailsEverySecretEntryAndNoneOfThePlainOnes) {
    DataStoreWorld world;
    auto web = seed(world);
    auto secret = world.store.getVariable("SECRET", *world.env(web, "development"), *web);

    // One write for the whole batch: when it fails, every secret entry fails with it.
    world.storage.failNextWrites();
    const auto results = world.store.setVariables(
        {{"PLAIN", "p2"}, {"NEW_SECRET", "a", true}, {"SECRET", "b", true}, {"NEW_PLAIN", "c"}, {"API_TOKEN", "d", true}},
        development(world, web), *web);
    ASSERT_EQ(results.size(), 5u);
    // Plain entries 0 and 3 succeed while secret entries 1, 2 and 4 fail, whether they are new or
    // existing.
    EXPECT_EQ(results[0], nullptr);
    EXPECT_NE(results[1], nullptr);
    EXPECT_NE(results[2], nullptr);
    EXPECT_EQ(results[3], nullptr);
    EXPECT_NE(results[4], nullptr);

    auto dev = world.env(web, "development");
    EXPECT_EQ(world.store.getVariable("PLAIN", *dev, *web)->value(), "p2");
    EXPECT_EQ(world.store.getVariable("NEW_PLAIN", *dev, *web)->value(), "c");
    // A failed new secret leaves no row behind.
    EXPECT_EQ(world.store.getVariable("NEW_SECRET", *dev, *web), nullptr);
    EXPECT_EQ(world.store.getVariable("API_TOKEN", *dev, *web), nullptr);
    EXPECT_EQ(world.keychain.retrieve(secret->id()), "old");
    // No failed entry leaves a keyring item of its own; the file, untouched, still serves the old
    // value, and the keyring holds it again as before the batch.
    EXPECT_EQ(world.keyring.itemCount(), 1u);
    EXPECT_EQ(world.inKeyring(secret->id()), "old");
    EXPECT_EQ(world.inFile(secret->id()), "old");
    // 6 rows are the 5 seeded variables plus NEW_PLAIN.
    EXPECT_EQ(tolvo::testing::rowCount(world.storePath, "Variable"), 6);
    EXPECT_FALSE(world.store.context().hasChanges());
}

TEST(DataStoreBatch, AnEntryWhoseSecretCannotBeStoredChangesNothingAndTheOthersStand) {
    DataStoreWorld world;
    auto web = seed(world);
    // Per the test's name, a secret with this value cannot be stored.
    const std::string notText = "\xFF\xFE";
    const auto results = world.store.setVariables({{"DUP", notText, true},
                                                   {"DUP", "later"}, // no longer made secret by the failed entry
                                                   {"GOOD", "g", true},
                                                   {"PLAIN", notText, true},
                                                   {"SECRET", "updated"}},
                                                  development(world, web), *web);
    ASSERT_EQ(results.size(), 5u);
    // Entry 0 fails, so entry 1 creates DUP as a plain variable. Entry 3 fails, so PLAIN stays
    // plain with its old value. Entries 2 and 4 succeed.
    EXPECT_NE(results[0], nullptr);
    EXPECT_EQ(results[1], nullptr);
    EXPECT_EQ(results[2], nullptr);
    EXPECT_NE(results[3], nullptr);
    EXPECT_EQ(results[4], nullptr);

    // New variables take orders 5 and 6 in the order their entries created them; the two secrets
    // agree between file and keyring, with no extra file entries.
    EXPECT_EQ(describeProject(world, "Web"),
              "PLAIN=p secret=0 notes=<none> order=0 envs=development, file=<none> keyring=<none>\n"
              "SECRET=[SECURED] secret=1 notes=kept order=1 envs=development, file=updated keyring=updated\n"
              "SHARED=s secret=0 notes=n order=2 envs=development,production, file=<none> keyring=<none>\n"
              "PROD_ONLY=x secret=0 notes=<none> order=3 envs=production, file=<none> keyring=<none>\n"
              "Caf\xC3\xA9=c secret=0 notes=<none> order=4 envs=development, file=<none> keyring=<none>\n"
              "DUP=later secret=0 notes=<none> order=5 envs=development, file=<none> keyring=<none>\n"
              "GOOD=[SECURED] secret=1 notes=<none> order=6 envs=development, file=g keyring=g\n"
              "file entries 2 (2 of variables), keyring items 2");
}

TEST(DataStoreBatch, AFailedSaveLeavesTheStoreAndTheSecretsAsBefore) {
    DataStoreWorld world;
    auto web = seed(world);
    // Snapshot of store and secrets, to compare after the failed save.
    const std::string before = describeStoreAndSecrets(world);

    // When the save fails, the whole call throws instead of reporting per entry.
    world.store.context().failNextSave();
    EXPECT_ANY_THROW(world.store.setVariables(
        {{"SECRET", "new", true}, {"PLAIN", "hidden", true}, {"NEW", "n", true}, {"OTHER", "o"}, {"SHARED", "s2", false, "x"}},
        development(world, web), *web));
    EXPECT_FALSE(world.store.context().hasChanges());
    // The secrets already written for this batch are undone along with the store changes.
    EXPECT_EQ(describeStoreAndSecrets(world), before);

    // Records that left the store meanwhile fail the whole batch before anything is written.
    auto production = world.env(web, "production");
    world.store.deleteEnvironment(*production, *web);
    const std::string afterDeletion = describeStoreAndSecrets(world);
    // A batch naming a deleted environment throws DataStoreError and writes nothing.
    EXPECT_THROW(world.store.setVariables({{"A", "a", true}}, {production}, *web), DataStoreError);
    EXPECT_EQ(describeStoreAndSecrets(world), afterDeletion);
    world.store.deleteProject(*web);
    // A batch on a deleted project throws the same way, even with no environments given.
    EXPECT_THROW(world.store.setVariables({{"A", "a", true}}, {}, *web), DataStoreError);
    // Zero rows remain because deleting the project removed its variables.
    EXPECT_EQ(tolvo::testing::rowCount(world.storePath, "Variable"), 0);
}
