/*
 * Checks that data store operations are all-or-nothing across the database and the secret storage,
 * and that separate stores on one file see each other's commits. A table of failure cases arms a
 * failing secret write or save and runs one operation. Each case then compares the on-disk text,
 * the secrets and the in-memory context with snapshots taken before the operation. A second store
 * in the same process checks that reads, updates and deletions act on the latest committed
 * records. Two processes then take turns through pipes, each reading what the other wrote, and a
 * fresh reader confirms every change reached the files.
 */
#include <functional>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "StoreTestSupport.hpp"
#include "ChildProcess.hpp"
#include "DataStoreTestSupport.hpp"

using namespace tolvo;
using tolvo::testing::DataStoreWorld;
using tolvo::testing::describeStoreAndSecrets;

namespace {

// The records as the store's own context holds them, in memory.
std::string describeContext(ModelContext& context) {
    // Builds one line per project, environment group and variable. Projects carry counts of their
    // groups and variables, so a link left half-made would change the text.
    std::vector<std::string> lines;
    for (const auto& p : context.fetch<Project>())
        lines.push_back("P " + p->name() + " groups=" + std::to_string(p->groups().size()) +
                        " variables=" + std::to_string(p->variables().size()));
    for (const auto& g : context.fetch<EnvironmentGroup>()) lines.push_back("E " + g->name() + " " + std::to_string(g->order()));
    // The linked flag is 1 when the variable still has a project, so a variable left unattached
    // would show up even if its other fields matched.
    for (const auto& v : context.fetch<Variable>())
        lines.push_back("V " + v->key() + "=" + v->value() + " " + std::to_string(v->isSecret()) + " " +
                        v->notes().value_or("<none>") + " " + v->environmentIDs() +
                        " linked=" + std::to_string(v->project() != nullptr));
    // Sorting makes the text independent of fetch order, so two snapshots are equal whenever they
    // hold the same records.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// One row of the failure table: the name shown in the trace, the failure to arm, and the operation
// that is expected to throw because of it.
struct FailureCase {
    std::string name;
    std::function<void(DataStoreWorld&)> inject;
    std::function<void(DataStoreWorld&, const std::shared_ptr<Project>&)> act;
};

// Arms failures on the secure storage's writes, so the operation breaks while it writes the
// secret, before or instead of saving.
void failSecretWrite(DataStoreWorld& w) { w.storage.failNextWrites(); }
// Arms a failure on the context's next save, so the secret steps may already have run when the
// database write fails.
void failSave(DataStoreWorld& w) { w.store.context().failNextSave(); }

} // namespace

TEST(DataStoreTransactions, AFailureInTheMiddleLeavesTheStoreAndTheSecretsAsBefore) {
    using W = DataStoreWorld;
    using P = std::shared_ptr<Project>;
    // Covers creating, updating and deleting secrets and plain values, turning a plain value
    // secret, widening environments, and creating or deleting environments and projects.
    const std::vector<FailureCase> cases = {
        {"new secret, secret write fails", failSecretWrite,
         [](W& w, const P& p) { w.set(p, "NEW", "x", {"development"}, true); }},
        {"new secret, save fails", failSave, [](W& w, const P& p) { w.set(p, "NEW", "x", {"development"}, true); }},
        {"secret update, secret write fails", failSecretWrite,
         [](W& w, const P& p) {
             // Changes the value, the environments and the note at once, so any part applied on
             // its own would differ from the snapshot.
             w.set(p, "SECRET", "new", {"development", "preview"}, true, "changed");
         }},
        {"secret update, save fails", failSave,
         [](W& w, const P& p) {
             w.set(p, "SECRET", "new", {"development", "preview"}, true, "changed");
         }},
        {"plain set of a secret, save fails", failSave,
         [](W& w, const P& p) { w.set(p, "SECRET", "new", {"development"}, false, "changed"); }},
        {"plain turned secret, save fails", failSave,
         [](W& w, const P& p) { w.set(p, "SHARED", "hidden", {"development"}, true); }},
        {"plain turned secret, secret write fails", failSecretWrite,
         [](W& w, const P& p) { w.set(p, "SHARED", "hidden", {"development"}, true); }},
        {"plain update that widens, save fails", failSave,
         [](W& w, const P& p) {
             w.set(p, "SHARED", "w", {"development", "preview"}, false, "changed");
         }},
        {"plain create, save fails", failSave, [](W& w, const P& p) { w.set(p, "NEW", "x", {"preview"}); }},
        {"delete environment, save fails", failSave,
         [](W& w, const P& p) { w.store.deleteEnvironment(*w.env(p, "production"), *p); }},
        {"delete project, save fails", failSave, [](W& w, const P& p) { w.store.deleteProject(*p); }},
        {"delete variable, save fails", failSave,
         [](W& w, const P& p) { w.store.deleteVariable(*w.store.getVariable("SECRET", *w.env(p, "development"), *p)); }},
        {"create environment, save fails", failSave, [](W& w, const P& p) { w.store.createEnvironment("staging", "s", *p); }},
        {"create project, save fails", failSave,
         [](W& w, const P&) {
             // Takes no project argument because it creates its own project, which would make a
             // second project row if it leaked.
             w.store.createProject("Api", "folder.fill", {{"development", "hammer.fill"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case, so an armed failure or leftover state from one case cannot reach
        // the next.
        DataStoreWorld world;
        auto web = world.project("Web");
        // The seed data is a secret in development with a note, a plain value shared by
        // development and production, and a secret only in production.
        world.set(web, "SECRET", "old", {"development"}, true, "note");
        world.set(web, "SHARED", "v", {"development", "production"}, false, "n");
        world.set(web, "ONLY_PROD", "p", {"production"}, true);
        // Snapshots are taken both from the files and secrets and from the context's memory,
        // because a rollback could restore one and not the other.
        const std::string before = describeStoreAndSecrets(world);
        const std::string beforeInMemory = describeContext(world.store.context());

        c.inject(world);
        EXPECT_ANY_THROW(c.act(world, web));
        // No pending changes means the failed operation's edits were discarded, not left waiting
        // for the next save.
        EXPECT_FALSE(world.store.context().hasChanges());
        EXPECT_EQ(describeContext(world.store.context()), beforeInMemory);
        EXPECT_EQ(describeStoreAndSecrets(world), before);

        // A later save of something else writes nothing of the failed operation.
        world.store.createProject("Unrelated", "folder.fill");
        EXPECT_EQ(describeStoreAndSecrets(world), before);
        // Two rows are Web and Unrelated; a project left over from the "create project" case would
        // make three.
        EXPECT_EQ(tolvo::testing::rowCount(world.storePath, "Project"), 2);
    }
}

TEST(DataStoreTransactions, ASecretIsRemovedOnlyAfterItsDeletionIsSaved) {
    DataStoreWorld world;
    auto web = world.project("Web");
    // The seeded secret is stored both in the keyring and in the file storage; both copies are
    // checked after the failed delete.
    auto secret = world.set(web, "TOKEN", "kept", {"development"}, true);
    world.store.context().failNextSave();
    EXPECT_ANY_THROW(world.store.deleteVariable(*secret));
    // The record is not marked deleted, because its deletion was never saved.
    EXPECT_FALSE(secret->isDeleted());
    EXPECT_EQ(world.inKeyring(secret->id()), "kept");
    EXPECT_EQ(world.inFile(secret->id()), "kept");
}

TEST(DataStoreTransactions, EveryOperationSeesWhatAnotherStoreCommitted) {
    DataStoreWorld world;
    // A second store over the same file and keychain stands in for another user of the store.
    DataStore other(ModelConfiguration::file(world.storePath), world.keychain);
    auto web = world.project("Web");

    auto theirs = other.getProject("Web");
    ASSERT_NE(theirs, nullptr);
    auto theirDevelopment = other.getEnvironment("development", *theirs);
    world.set(web, "KEY", "one", {"development"});
    // Each read after a write returns the new value, so the other store does not serve the result
    // of an earlier read.
    EXPECT_EQ(other.getVariable("KEY", *theirDevelopment, *theirs)->value(), "one");
    world.set(web, "KEY", "two", {"development"});
    EXPECT_EQ(other.listVariables(*theirDevelopment, *theirs).front()->value(), "two");

    // An update over there applies to the record it finds there, not to a stale copy.
    other.setVariable("KEY", "three", false, std::nullopt, {theirDevelopment}, *theirs);
    // This store updates the record the other store changed rather than adding a new one: one
    // Variable row remains.
    EXPECT_EQ(world.set(web, "KEY", "four", {"development", "preview"})->value(), "four");
    EXPECT_EQ(tolvo::testing::rowCount(world.storePath, "Variable"), 1);

    // Records deleted over there: writes through them are refused, deletions do nothing.
    auto theirVariable = other.getVariable("KEY", *theirDevelopment, *theirs);
    auto theirProduction = other.getEnvironment("production", *theirs);
    // After this deletion the other store still holds its stale production environment and project
    // objects.
    world.store.deleteEnvironment(*world.env(web, "production"), *web);
    EXPECT_THROW(other.setVariable("X", "x", false, std::nullopt, {theirProduction}, *theirs), DataStoreError);
    world.store.deleteProject(*web);
    try {
        other.setVariable("X", "x", false, std::nullopt, {theirDevelopment}, *theirs);
        ADD_FAILURE() << "a deleted project took a variable";
    } catch (const DataStoreError& error) {
        // The error names the missing project by case and description, rather than failing on the
        // environment.
        EXPECT_EQ(error.errorCase(), DataStoreError::Case::projectNotFound);
        EXPECT_EQ(error.errorDescription(), "Project 'Web' not found");
    }
    EXPECT_THROW(other.createEnvironment("staging", "s", *theirs), DataStoreError);
    // Deleting records that are already gone succeeds silently.
    EXPECT_NO_THROW(other.deleteVariable(*theirVariable));
    EXPECT_NO_THROW(other.deleteProject(*theirs));
    EXPECT_TRUE(other.listProjects().empty());
    // Refused writes leave nothing pending in the other store's context.
    EXPECT_FALSE(other.context().hasChanges());
}

namespace {

// One byte through a pipe says "your turn"; end of file means the other side is gone.
void passTurn(int fd) {
    const char token = 't';
    // A failed write ends the process at once with status 90.
    if (::write(fd, &token, 1) != 1) ::_exit(90);
}
bool awaitTurn(int fd) {
    char token = 0;
    // Returns false at end of file or on a read error, which means the other side closed its end
    // or exited.
    return ::read(fd, &token, 1) == 1;
}

// The other program: its own store and secret service over the same files.
int otherProgram(const std::filesystem::path& folder, const std::filesystem::path& storePath, int in, int out) {
    // Waits before opening the store, so the parent's project, A and S are committed first. Return
    // codes 2 to 8 name the check that failed; 0 means every check passed.
    if (!awaitTurn(in)) return 2;
    // This process's keyring is new and empty, so the check on S expects the parent's secret to be
    // read through the files in the shared folder.
    platform::MemoryKeyring keyring;
    SecureStorage storage(folder);
    KeychainService keychain(keyring, storage);
    DataStore store(ModelConfiguration::file(storePath), keychain);

    auto web = store.getProject("Web");
    if (!web) return 3;
    auto development = store.getEnvironment("development", *web);
    auto a = store.getVariable("A", *development, *web);
    if (!a || a->value() != "1") return 4;
    auto s = store.getVariable("S", *development, *web);
    if (!s || !s->isSecret() || keychain.retrieve(s->id()) != "parent secret") return 5;
    // Adds B, changes A and adds the secret T, all of which the parent must see on its next turn.
    store.setVariable("B", "2", false, std::nullopt, {development}, *web);
    store.setVariable("A", "changed", false, std::nullopt, {development}, *web);
    store.setVariable("T", "child secret", true, std::nullopt, {development}, *web);
    passTurn(out);

    if (!awaitTurn(in)) return 6;
    // B was deleted by the parent during its turn and must be gone here.
    if (store.getVariable("B", *development, *web) != nullptr) return 7;
    auto staging = store.getEnvironment("staging", *web);
    if (!staging) return 8;
    // Staging was created by the parent, so this write goes to an environment this store did not
    // create.
    store.setVariable("C", "3", false, std::nullopt, {staging}, *web);
    passTurn(out);
    return 0;
}

} // namespace

TEST(DataStoreTransactions, TwoProgramsTakingTurnsOnOneStoreSeeEachOthersChanges) {
    tolvo::testing::TemporaryFolder folder;
    const auto storePath = folder.path() / "store" / "default.store";
    // The parent writes to toChild and reads from toParent; the child uses the opposite ends.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);

    // Forked before this side opens anything, so the child inherits no database connection.
    const pid_t child = tolvo::testing::startChild([&] {
        ::close(toChild[1]);
        ::close(toParent[0]);
        // The child closed the ends it does not use, so when one side exits the other reads end of
        // file instead of blocking.
        return otherProgram(folder.path(), storePath, toChild[0], toParent[1]);
    });
    ASSERT_GE(child, 0);
    ::close(toChild[0]);
    ::close(toParent[1]);

    platform::MemoryKeyring keyring;
    SecureStorage storage(folder.path());
    KeychainService keychain(keyring, storage);
    DataStore store(ModelConfiguration::file(storePath), keychain);
    // Web gets development and production; staging is added later, making three environments.
    auto web = store.createProject("Web", "folder.fill", {{"development", "hammer.fill"}, {"production", "shippingbox.fill"}});
    auto development = store.getEnvironment("development", *web);
    store.setVariable("A", "1", false, std::nullopt, {development}, *web);
    store.setVariable("S", "parent secret", true, std::nullopt, {development}, *web);
    // The turn is passed only after A and S are committed.
    passTurn(toChild[1]);

    ASSERT_TRUE(awaitTurn(toParent[0]));
    EXPECT_EQ(store.getVariable("A", *development, *web)->value(), "changed");
    auto b = store.getVariable("B", *development, *web);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value(), "2");
    auto t = store.getVariable("T", *development, *web);
    ASSERT_NE(t, nullptr);
    // T was written by the child, and the parent's keychain must find its value.
    EXPECT_EQ(keychain.retrieve(t->id()), "child secret");
    // B's deletion and the new staging environment are what the child checks on its second turn.
    store.deleteVariable(*b);
    store.createEnvironment("staging", "s", *web);
    passTurn(toChild[1]);

    ASSERT_TRUE(awaitTurn(toParent[0]));
    // A child exit status of 0 means every check in otherProgram passed. The two-minute limit
    // keeps a hung child from blocking the test.
    EXPECT_EQ(tolvo::testing::waitForChild(child, std::chrono::minutes(2)), 0);
    ::close(toChild[1]);
    ::close(toParent[0]);

    // C was written by the child into the staging environment that the parent created.
    auto staging = store.getEnvironment("staging", *web);
    ASSERT_NE(staging, nullptr);
    ASSERT_NE(store.getVariable("C", *staging, *web), nullptr);
    EXPECT_EQ(store.getVariable("C", *staging, *web)->value(), "3");

    // Nothing was lost on either side: a fresh reader finds every change.
    platform::MemoryKeyring freshKeyring;
    // A new store and keyring read only what reached the files.
    SecureStorage freshStorage(folder.path());
    KeychainService freshKeychain(freshKeyring, freshStorage);
    DataStore fresh(ModelConfiguration::file(storePath), freshKeychain);
    auto freshWeb = fresh.getProject("Web");
    ASSERT_NE(freshWeb, nullptr);
    std::vector<std::string> keys;
    for (const auto& v : freshWeb->variables()) keys.push_back(v->key());
    std::sort(keys.begin(), keys.end());
    // B is absent because the parent deleted it; A, C, S and T come from both processes.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "C", "S", "T"}));
    EXPECT_EQ(fresh.listEnvironments(*freshWeb).size(), 3u);
    EXPECT_EQ(freshKeychain.retrieve(fresh.getVariable("S", *fresh.getEnvironment("development", *freshWeb), *freshWeb)->id()),
              "parent secret");
    // T's id is taken from the parent's record, so the fresh keychain must find the child's secret
    // under the same id.
    EXPECT_EQ(freshKeychain.retrieve(t->id()), "child secret");
}
