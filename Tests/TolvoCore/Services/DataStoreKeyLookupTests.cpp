// A get in a project whose variables are not in memory yet reads the rows with that key by an indexed
// query, not the project: what it reads, what it answers (the same as the key index over the whole
// project), and the order the project's list has once it is read whole after such gets.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataStoreTestSupport.hpp"
#include "StoreTestSupport.hpp"

using namespace tolvo;
using tolvo::testing::DataStoreWorld;

namespace {

constexpr int projectSize = 2'000;
constexpr std::string_view lookupIndex = "Variable_project_key";

// Another program over the same files: its context has read nothing of the projects' variables.
struct FreshStore {
    explicit FreshStore(DataStoreWorld& world)
        : storage(world.folder.path()), keychain(world.keyring, storage),
          store(ModelConfiguration::file(world.storePath), keychain) {}
    SecureStorage storage;
    KeychainService keychain;
    DataStore store;
};

// "Big": `projectSize` plain variables KEY_0... in development, in one save.
std::shared_ptr<Project> fillBig(DataStoreWorld& world) {
    auto project = world.project("Big");
    std::vector<DataStore::VariableValue> entries;
    for (int i = 0; i < projectSize; ++i)
        entries.push_back({"KEY_" + std::to_string(i), "value " + std::to_string(i), false, {}});
    world.store.setVariables(entries, {world.env(project, "development")}, *project);
    return project;
}

// The variables the context read from the file (or changed) since `count`.
std::set<std::string> variablesTouchedSince(DataStore& store, std::uint64_t count) {
    std::set<std::string> keys;
    EXPECT_TRUE(store.context().touchedSince(count, [&](PersistentModel& record) {
        if (&record.entity() == &Variable::schemaMetadata()) keys.insert(static_cast<Variable&>(record).key());
    }));
    return keys;
}

std::vector<Uuid> idsOf(const std::vector<std::shared_ptr<Variable>>& variables) {
    std::vector<Uuid> ids;
    for (const auto& variable : variables) ids.push_back(variable->id());
    return ids;
}

} // namespace

TEST(DataStoreKeyLookup, AFirstGetReadsOnlyTheRowsWithItsKeyAndAPlainSetOfItNoMore) {
    DataStoreWorld world;
    fillBig(world);
    FreshStore other(world);
    auto project = other.store.getProject("Big");
    auto development = other.store.getEnvironment("development", *project);
    ASSERT_FALSE(other.store.context().isListRead(*project, Project::Key::variables));

    const auto before = other.store.context().changeCount();
    const auto found = other.store.getVariable("KEY_1234", *development, *project);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value(), "value 1234");
    EXPECT_EQ(variablesTouchedSince(other.store, before), std::set<std::string>{"KEY_1234"});
    EXPECT_EQ(other.store.getVariable("KEY_NONE", *development, *project), nullptr);

    const auto beforeSet = other.store.context().changeCount();
    other.store.setVariable("KEY_77", "changed", false, std::nullopt, {development}, *project);
    EXPECT_EQ(variablesTouchedSince(other.store, beforeSet), std::set<std::string>{"KEY_77"});
    EXPECT_FALSE(other.store.context().isListRead(*project, Project::Key::variables));

    // The writer sees the set; the project is whole once its list is asked for.
    auto worldProject = world.store.getProject("Big");
    EXPECT_EQ(world.store.getVariable("KEY_77", *world.env(worldProject, "development"), *worldProject)->value(), "changed");
    EXPECT_EQ(project->variables().size(), static_cast<std::size_t>(projectSize));
}

// The list read whole after gets that read members one by one is in the order of a whole read, so
// "the first in list order" means the same on both paths.
TEST(DataStoreKeyLookup, AListReadAfterSingleGetsKeepsTheOrderOfAWholeRead) {
    DataStoreWorld world;
    fillBig(world);
    FreshStore partly(world);
    auto project = partly.store.getProject("Big");
    auto development = partly.store.getEnvironment("development", *project);
    for (const char* key : {"KEY_1999", "KEY_3", "KEY_1000"})
        ASSERT_NE(partly.store.getVariable(key, *development, *project), nullptr);

    FreshStore whole(world);
    auto wholeProject = whole.store.getProject("Big");
    EXPECT_EQ(idsOf(project->variables()), idsOf(wholeProject->variables()));
}

// Each look-up answers the same from a store that has read nothing of the project (the indexed query)
// and from the store that wrote it (its key index over the whole project).
TEST(DataStoreKeyLookup, AnIndexedGetAnswersAsTheKeyIndexDoes) {
    DataStoreWorld world;
    auto project = fillBig(world);
    world.set(project, "SHARED", "in development", {"development"});
    world.set(project, "SHARED", "in production", {"production"});
    world.set(project,
              "\xE2\x84\xAA"
              "ELVIN",
              "kelvin sign", {"preview"}); // canonically "KELVIN"
    world.set(project, "CAFE\xCC\x81", "decomposed", {"development"});
    world.set(project, "BYTES_\xFF", "not UTF-8", {"development"});
    // Two variables of one key in one environment (an older build could write them): the first in
    // list order is the answer.
    const auto development = world.env(project, "development");
    for (const char* value : {"first", "second"}) {
        auto variable = Variable::create("TWICE", value, false, std::nullopt, static_cast<std::int64_t>(projectSize),
                                         {development->id()}, project->id());
        variable->setProject(project);
    }
    world.store.context().save();

    const struct {
        const char* key;
        const char* environment;
        const char* value; // nullptr: none
    } cases[] = {
        {"KEY_5", "development", "value 5"},
        {"KEY_5", "production", nullptr},
        {"SHARED", "development", "in development"},
        {"SHARED", "production", "in production"},
        {"SHARED", "preview", nullptr},
        {"KELVIN", "preview", "kelvin sign"},
        {"\xE2\x84\xAA"
         "ELVIN",
         "preview", "kelvin sign"},
        {"CAF\xC3\x89", "development", "decomposed"},
        {"BYTES_\xFF", "development", "not UTF-8"},
        {"TWICE", "development", "first"},
        {"key_5", "development", nullptr},
    };
    FreshStore other(world);
    auto otherProject = other.store.getProject("Big");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.environment);
        const auto expected = world.store.getVariable(c.key, *world.env(project, c.environment), *project);
        const auto found =
            other.store.getVariable(c.key, *other.store.getEnvironment(c.environment, *otherProject), *otherProject);
        ASSERT_EQ(found == nullptr, c.value == nullptr);
        ASSERT_EQ(expected == nullptr, c.value == nullptr);
        if (!found) continue;
        EXPECT_EQ(found->value(), c.value);
        EXPECT_EQ(found->id(), expected->id());
    }
}

TEST(DataStoreKeyLookup, AStoreWrittenWithoutTheKeyIndexGainsItWhenOpened) {
    DataStoreWorld world;
    fillBig(world);
    const auto indexCount = [&] {
        auto db = tolvo::testing::rawConnection(world.storePath);
        auto statement = db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
        statement.bindText(1, lookupIndex);
        statement.step();
        return statement.columnInt64(0);
    };
    ASSERT_EQ(indexCount(), 1);
    tolvo::testing::rawConnection(world.storePath).execute("DROP INDEX \"Variable_project_key\"");
    ASSERT_EQ(indexCount(), 0);

    FreshStore reopened(world);
    EXPECT_EQ(indexCount(), 1);
    // The look-up of one key in one project uses it.
    auto db = tolvo::testing::rawConnection(world.storePath);
    auto plan =
        db.prepare("EXPLAIN QUERY PLAN SELECT rowid FROM \"Variable\" WHERE \"project\" = ? AND \"key\" = ? ORDER BY rowid");
    std::string steps;
    while (plan.step()) steps += std::string(plan.columnText(3)) + "\n";
    EXPECT_NE(steps.find(lookupIndex), std::string::npos) << steps;
    auto project = reopened.store.getProject("Big");
    EXPECT_EQ(reopened.store.getVariable("KEY_9", *reopened.store.getEnvironment("development", *project), *project)->value(),
              "value 9");
}
