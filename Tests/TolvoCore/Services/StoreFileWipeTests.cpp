#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataStoreTestSupport.hpp"
#include "StoreTestSupport.hpp"

using namespace tolvo;
using tolvo::testing::DataStoreWorld;

namespace {

// The store's files (the main file, its write-ahead log and the log's index) that hold `text`
// anywhere in their bytes.
std::vector<std::string> storeFilesHolding(const std::filesystem::path& store, const std::string& text) {
    std::vector<std::string> holding;
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path path = store.string() + suffix;
        std::ifstream file(path, std::ios::binary);
        if (!file) continue;
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (bytes.find(text) != std::string::npos) holding.push_back(path.filename().string());
    }
    return holding;
}

struct WipeCase {
    std::string name;
    // Stores `value` somewhere in the project (a plain variable's value, or its notes).
    std::function<void(DataStoreWorld&, const std::shared_ptr<Project>&, const std::string& value)> store;
    // The commit that drops it.
    std::function<void(DataStoreWorld&, const std::shared_ptr<Project>&)> drop;
};

void plainVariable(DataStoreWorld& w, const std::shared_ptr<Project>& p, const std::string& value) {
    w.set(p, "API_TOKEN", value, {"development"});
}

std::shared_ptr<Variable> token(DataStoreWorld& w, const std::shared_ptr<Project>& p) {
    return w.store.getVariable("API_TOKEN", *w.env(p, "development"), *p);
}

} // namespace

TEST(StoreFileWipe, ACommitThatDropsAPlainTextLeavesNoCopyInAnyStoreFile) {
    using W = DataStoreWorld;
    using P = std::shared_ptr<Project>;
    const std::vector<WipeCase> cases = {
        {"plain value made secret", plainVariable,
         [](W& w, const P& p) { w.set(p, "API_TOKEN", "now-a-secret", {"development"}, true); }},
        {"plain value emptied", plainVariable, [](W& w, const P& p) { w.set(p, "API_TOKEN", "", {"development"}); }},
        {"variable deleted", plainVariable, [](W& w, const P& p) { w.store.deleteVariable(*token(w, p)); }},
        {"environment deleted", plainVariable, [](W& w, const P& p) { w.store.deleteEnvironment(*w.env(p, "development"), *p); }},
        {"project deleted", plainVariable, [](W& w, const P& p) { w.store.deleteProject(*p); }},
        {"record removed through the context and saved (the data repair's way)", plainVariable,
         [](W& w, const P& p) {
             w.store.context().remove(token(w, p));
             w.store.context().save();
         }},
        {"notes emptied",
         [](W& w, const P& p, const std::string& value) { w.set(p, "API_TOKEN", "x", {"development"}, false, value); },
         [](W& w, const P& p) { w.set(p, "API_TOKEN", "x", {"development"}, false, ""); }},
        {"long value (overflow pages) deleted",
         [](W& w, const P& p, const std::string& value) { plainVariable(w, p, value + std::string(12'000, 'z') + value); },
         [](W& w, const P& p) { w.store.deleteVariable(*token(w, p)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataStoreWorld world;
        world.set(world.project("Other"), "OTHER", "kept-value", {"development"});
        const auto project = world.project("Web");
        const std::string value = "plain-value-7Kq2-" + std::to_string(&c - cases.data());
        c.store(world, project, value);
        // Without this the case would prove nothing: the value is on disk before the commit.
        ASSERT_FALSE(storeFilesHolding(world.storePath, value).empty());

        c.drop(world, project);

        EXPECT_EQ(storeFilesHolding(world.storePath, value), std::vector<std::string>{});
        EXPECT_FALSE(world.store.context().logWipeOwed());
        // What stays is in the main file, as a fresh program reads it.
        EXPECT_EQ(storeFilesHolding(world.storePath, "kept-value"), std::vector<std::string>{"default.store"});
        ModelContainer fresh(ModelConfiguration::file(world.storePath));
        const auto others =
            fresh.mainContext().fetch<Variable>({.predicate = [](const Variable& v) { return v.key() == "OTHER"; }});
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(others.front()->value(), "kept-value");
    }
}

TEST(StoreFileWipe, ACommitThatDropsNothingLeavesTheLogAlone) {
    DataStoreWorld world;
    const auto project = world.project("Web");
    world.set(project, "FIRST", "first-value", {"development"});
    const auto walSize = [&] { return std::filesystem::file_size(world.storePath.string() + "-wal"); };
    const auto before = walSize();
    ASSERT_GT(before, 0u);

    // New records and a value set where there was none drop no text. A plain value or notes edited
    // replace a text that was in the clear with another: that is left to the next wipe, so an
    // everyday edit does not pay for one.
    world.set(project, "SECOND", "second-value", {"development"});
    world.set(project, "THIRD", "", {"development"});
    world.set(project, "THIRD", "third-value", {"development"});
    world.set(project, "FIRST", "first-value-edited", {"development"}, false, "first notes");
    world.set(project, "FIRST", "first-value-edited", {"development"}, false, "first notes edited");

    EXPECT_GT(walSize(), before);
}

TEST(StoreFileWipe, AReaderOfAnotherProgramDelaysTheWipeWithoutFailingTheCommit) {
    DataStoreWorld world;
    const auto project = world.project("Web");
    plainVariable(world, project, "plain-value-held");
    // Another program in the middle of a read: its snapshot still needs the log as it is.
    auto reader = tolvo::testing::rawConnection(world.storePath);
    reader.execute("BEGIN");
    ASSERT_GT(reader.queryInt64("SELECT count(*) FROM Variable"), 0);

    ASSERT_NO_THROW(world.set(project, "API_TOKEN", "now-a-secret", {"development"}, true));

    EXPECT_TRUE(token(world, project)->isSecret());
    EXPECT_TRUE(world.store.context().logWipeOwed());
    EXPECT_EQ(storeFilesHolding(world.storePath, "plain-value-held"), std::vector<std::string>{"default.store-wal"});

    // Once the reader is done, the next look at the store (each call of the store API makes one)
    // wipes the log.
    reader.execute("COMMIT");
    world.store.getProject("Web");

    EXPECT_FALSE(world.store.context().logWipeOwed());
    EXPECT_EQ(storeFilesHolding(world.storePath, "plain-value-held"), std::vector<std::string>{});
}

TEST(StoreFileWipe, AWipeHeldUpIsDoneByTheNextSave) {
    DataStoreWorld world;
    const auto project = world.project("Web");
    plainVariable(world, project, "plain-value-held");
    {
        auto reader = tolvo::testing::rawConnection(world.storePath);
        reader.execute("BEGIN");
        ASSERT_GT(reader.queryInt64("SELECT count(*) FROM Variable"), 0);
        world.store.deleteVariable(*token(world, project));
        ASSERT_TRUE(world.store.context().logWipeOwed());
        reader.execute("COMMIT");
    }

    // A save that drops nothing itself still pays what is owed.
    auto& context = world.store.context();
    auto variable =
        Variable::create("NEW", "new-value", false, std::nullopt, 9, {world.env(project, "development")->id()}, project->id());
    variable->setProject(project);
    context.save();

    EXPECT_FALSE(context.logWipeOwed());
    EXPECT_EQ(storeFilesHolding(world.storePath, "plain-value-held"), std::vector<std::string>{});
}
