#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "DataStoreTestSupport.hpp"
#include "TolvoCore/Common/NameMatching.hpp"

// An import of new plain variables is written as rows without records; everything else goes through
// the records. Both ways must leave the same store, answer the same and count the same.

using namespace tolvo;
using tolvo::testing::DataStoreWorld;
using tolvo::testing::describeStoreAndSecrets;
using Entries = std::vector<DataStore::VariableValue>;
using Outcome = DataStore::ImportOutcome;

namespace {

// The project's variables as a fresh reader of the file sees them, in list order, without identifiers
// (two worlds give theirs different ones) but with whether each names and links its project.
std::string describeFromFile(DataStoreWorld& world, const std::string& projectName) {
    ModelContainer container(ModelConfiguration::file(world.storePath));
    auto projects =
        container.mainContext().fetch<Project>({.predicate = [&](const Project& p) { return p.name() == projectName; }});
    if (projects.empty()) return "no project";
    const auto& project = *projects.front();
    std::map<Uuid, std::string> environmentNames;
    for (const auto& group : project.groups()) environmentNames[group->id()] = group->name();
    std::string text;
    std::set<Uuid> ids;
    for (const auto& v : project.variables()) {
        std::string environments;
        for (const auto& id : v->environments()) environments += environmentNames[id] + ",";
        text += v->key() + "=" + v->value() + " secret=" + std::to_string(v->isSecret()) +
                " notes=" + v->notes().value_or("<none>") + " order=" + std::to_string(v->order()) + " envs=" + environments +
                " projectID=" + (v->projectUUID() == project.id() ? "own" : v->projectID()) +
                " linked=" + (v->project().get() == &project ? "own" : "other") + "\n";
        ids.insert(v->id());
    }
    text += "distinct ids " + std::to_string(ids.size());
    return text;
}

std::string describeOutcomes(const std::vector<Outcome>& outcomes) {
    std::string text;
    for (const auto& outcome : outcomes) {
        switch (outcome.kind) {
        case Outcome::Kind::imported: text += "imported"; break;
        case Outcome::Kind::overwritten: text += "overwritten"; break;
        case Outcome::Kind::skipped: text += "skipped"; break;
        case Outcome::Kind::failed:
            text += "failed: ";
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::exception& error) {
                text += error.what();
            }
            break;
        }
        text += "\n";
    }
    return text;
}

// What the store answers for the project's development environment: the count of every variable as a
// fetch counts them (before anything reads the list), and its variables in order.
std::string describeAnswers(DataStoreWorld& world, Project& project) {
    std::string text = "count " + std::to_string(world.store.context().fetchCount<Variable>()) + ": ";
    auto development = world.store.getEnvironment("development", project);
    for (const auto& v : world.store.listVariables(*development, project)) text += v->key() + "=" + v->value() + ";";
    return text;
}

// Two variables before the import: one in development, one only in production.
std::shared_ptr<Project> seed(DataStoreWorld& world) {
    auto web = world.project("Web");
    world.set(web, "EXISTING", "old", {"development"}, false, "kept");
    world.set(web, "ELSEWHERE", "prod", {"production"});
    return web;
}

struct ImportCase {
    const char* name;
    Entries entries;
    bool overwrite = false;
    bool asRows = true; // the way the import is expected to take
};

// More rows than the file takes in one statement, with a duplicate and a refused key among them.
Entries manyEntries() {
    Entries entries;
    for (int i = 0; i < 257; ++i) entries.push_back({"MANY_" + std::to_string(i), "v" + std::to_string(i)});
    entries[120] = {"MANY_3", "again", false, "n"};
    entries[200] = {"MANY\t200", "refused"};
    return entries;
}

const std::vector<ImportCase>& importCases() {
    static const std::vector<ImportCase> cases = {
        {"many new keys", manyEntries()},
        {"new keys", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"duplicates",
         {{"A", "1"},
          {"B", "2"},
          {"A", "3", false, "later notes"},
          {"Caf\xC3\xA9", "composed"},
          {"Cafe\xCC\x81", "decomposed"},
          {"A", "4"}}},
        {"empty values and notes", {{"A", ""}, {"B", "", false, ""}, {"C", "c", false, "n"}}},
        {"an existing key skipped", {{"EXISTING", "new"}, {"A", "1"}, {"B", "2"}}},
        {"an existing key overwritten", {{"EXISTING", "new"}, {"A", "1"}, {"B", "2"}}, true, false},
        {"a key of another environment", {{"ELSEWHERE", "dev"}, {"A", "1"}}},
        {"invalid keys", {{"", "empty"}, {"  ", "blank"}, {"BAD\nKEY", "x"}, {"A", "1"}, {"B", "2"}}},
        {"only invalid keys", {{"", "empty"}, {"BAD\x01KEY", "x"}}, false, false},
        {"a secret line", {{"A", "1"}, {"TOKEN", "t", true}, {"B", "2"}}, false, false},
        {"fewer new variables than the project holds", {{"A", "1"}}, false, false},
    };
    return cases;
}

} // namespace

TEST(DataStoreImportRows, RowsAndRecordsLeaveTheSameStoreAnswersAndCounts) {
    for (const auto& c : importCases()) {
        SCOPED_TRACE(c.name);
        DataStoreWorld rows, records;
        records.store.allowImportAsRows(false);
        std::vector<std::string> outcomes, answers;
        for (DataStoreWorld* world : {&rows, &records}) {
            auto web = seed(*world);
            // The key index and the counts exist before the import, as in a server that answered before.
            const std::string before = describeAnswers(*world, *web);
            EXPECT_EQ(before, "count 2: EXISTING=old;");
            auto development = world->store.getEnvironment("development", *web);
            outcomes.push_back(describeOutcomes(world->store.importVariables(c.entries, c.overwrite, *development, *web)));
            EXPECT_FALSE(world->store.context().hasChanges());
            answers.push_back(describeAnswers(*world, *web));
            // A key looked up alone finds what the list shows.
            for (const auto& entry : c.entries) {
                const auto found = world->store.getVariable(entry.key, *development, *web);
                if (keyFault(entry.key)) continue;
                ASSERT_NE(found, nullptr) << entry.key;
                EXPECT_EQ(comparableKey(found->key()), comparableKey(entry.key));
            }
        }
        EXPECT_EQ(outcomes[0], outcomes[1]);
        EXPECT_EQ(answers[0], answers[1]);
        EXPECT_EQ(describeFromFile(rows, "Web"), describeFromFile(records, "Web"));
        EXPECT_EQ(tolvo::testing::rowCount(rows.storePath, "Variable"), tolvo::testing::rowCount(records.storePath, "Variable"));
    }
}

TEST(DataStoreImportRows, TheImportTakesRowsOnlyForNewPlainVariables) {
    for (const auto& c : importCases()) {
        SCOPED_TRACE(c.name);
        DataStoreWorld world;
        auto web = seed(world);
        auto development = world.store.getEnvironment("development", *web);
        world.store.importVariables(c.entries, c.overwrite, *development, *web);
        // Rows written without records leave the project's list to be read from the file.
        EXPECT_EQ(!world.store.context().isListRead(*web, Project::Key::variables), c.asRows);
    }
}

TEST(DataStoreImportRows, ALaterBatchFindsTheRowsBeforeTheListIsReadAgain) {
    DataStoreWorld world;
    auto web = seed(world);
    auto development = world.store.getEnvironment("development", *web);
    ASSERT_EQ(world.store.listVariables(*development, *web).size(), 1u); // the key index is made
    world.store.importVariables({{"A", "1"}, {"B", "2"}, {"C", "3"}}, false, *development, *web);
    ASSERT_FALSE(world.store.context().isListRead(*web, Project::Key::variables));

    // A batch looks its keys up in the index: it updates the rows, never makes a second variable.
    const auto errors = world.store.setVariables({{"B", "set"}, {"D", "4"}}, {development}, *web);
    EXPECT_EQ(errors, std::vector<std::exception_ptr>(2));
    EXPECT_EQ(describeAnswers(world, *web), "count 6: EXISTING=old;A=1;B=set;C=3;D=4;");
    EXPECT_EQ(tolvo::testing::rowCount(world.storePath, "Variable"), 6);
}

// A look-up by the project's identifier answered from memory before the import must not be answered
// from memory after it: the rows it wrote are in the file only.
TEST(DataStoreImportRows, ALookUpByTextAfterTheImportFindsItsRows) {
    DataStoreWorld world;
    auto web = seed(world);
    auto development = world.store.getEnvironment("development", *web);
    const std::string webID = web->id().uuidString();
    auto& context = world.store.context();
    ASSERT_EQ(context.fetchWhereText<Variable>(Variable::Key::projectID, webID).size(), 2u);
    ASSERT_EQ(context.fetchWhereText<Variable>(Variable::Key::projectID, webID).size(), 2u); // now from memory
    world.store.importVariables({{"A", "1"}, {"B", "2"}, {"C", "3"}}, false, *development, *web);
    ASSERT_FALSE(context.isListRead(*web, Project::Key::variables));
    std::set<std::string> keys;
    for (const auto& variable : context.fetchWhereText<Variable>(Variable::Key::projectID, webID)) keys.insert(variable->key());
    EXPECT_EQ(keys, (std::set<std::string>{"A", "B", "C", "ELSEWHERE", "EXISTING"}));
}

TEST(DataStoreImportRows, TheCountsOfAnEmptyProjectFollowItsRows) {
    DataStoreWorld world;
    auto web = world.project("Web");
    EXPECT_EQ(describeAnswers(world, *web), "count 0: ");
    auto development = world.store.getEnvironment("development", *web);
    world.store.importVariables({{"A", "1"}, {"B", "2"}}, false, *development, *web);
    ASSERT_FALSE(world.store.context().isListRead(*web, Project::Key::variables));
    EXPECT_EQ(describeAnswers(world, *web), "count 2: A=1;B=2;");
}

TEST(DataStoreImportRows, AnotherProgramSeesTheRowsAndItsCountsFollow) {
    DataStoreWorld world;
    auto web = seed(world);
    // Another server with the project read, and an application's context with every row read.
    DataStore other(ModelConfiguration::file(world.storePath), world.keychain);
    auto otherWeb = other.getProject("Web");
    auto otherDevelopment = other.getEnvironment("development", *otherWeb);
    ASSERT_EQ(other.listVariables(*otherDevelopment, *otherWeb).size(), 1u);
    EXPECT_EQ(other.context().fetchCount<Variable>(), 2u);
    ModelContainer application(ModelConfiguration::file(world.storePath));
    ASSERT_EQ(application.mainContext().fetch<Variable>().size(), 2u);

    Entries entries;
    for (int i = 0; i < 300; ++i) entries.push_back({"KEY_" + std::to_string(i), "v" + std::to_string(i)});
    auto development = world.store.getEnvironment("development", *web);
    world.store.importVariables(entries, false, *development, *web);
    ASSERT_FALSE(world.store.context().isListRead(*web, Project::Key::variables));

    const auto listed = other.listVariables(*otherDevelopment, *otherWeb);
    ASSERT_EQ(listed.size(), 301u);
    EXPECT_EQ(listed.back()->key(), "KEY_299");
    EXPECT_EQ(listed.back()->order(), 301);
    EXPECT_EQ(other.getVariable("KEY_150", *otherDevelopment, *otherWeb)->value(), "v150");
    EXPECT_EQ(other.context().fetchCount<Variable>(), 302u);

    EXPECT_TRUE(application.mainContext().refreshIfChangedExternally());
    const auto all = application.mainContext().fetch<Variable>();
    ASSERT_EQ(all.size(), 302u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& v) { return v->project() != nullptr; }), 302);
}

TEST(DataStoreImportRows, AFailedSaveOfRowsLeavesNothingAndTheNextImportStands) {
    DataStoreWorld world;
    auto web = seed(world);
    auto development = world.store.getEnvironment("development", *web);
    const std::string answersBefore = describeAnswers(world, *web);
    const std::string before = describeStoreAndSecrets(world);
    const Entries entries = {{"A", "1"}, {"", "bad"}, {"B", "2"}, {"A", "3"}};

    world.store.context().failNextSave();
    const auto failed = world.store.importVariables(entries, false, *development, *web);
    ASSERT_EQ(failed.size(), entries.size());
    for (const auto& outcome : failed) EXPECT_EQ(outcome.kind, Outcome::Kind::failed);
    EXPECT_EQ(describeStoreAndSecrets(world), before);
    EXPECT_TRUE(world.store.context().isListRead(*web, Project::Key::variables));
    EXPECT_EQ(describeAnswers(world, *web), answersBefore);
    EXPECT_FALSE(world.store.context().hasChanges());

    const auto stood = world.store.importVariables(entries, false, *development, *web);
    ASSERT_EQ(stood.size(), entries.size());
    EXPECT_EQ(stood[0].kind, Outcome::Kind::imported);
    EXPECT_EQ(stood[1].kind, Outcome::Kind::failed);
    EXPECT_EQ(stood[2].kind, Outcome::Kind::imported);
    EXPECT_EQ(stood[3].kind, Outcome::Kind::imported);
    EXPECT_EQ(describeAnswers(world, *web), "count 4: EXISTING=old;A=3;B=2;");
}
