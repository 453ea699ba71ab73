/*
 * Tests variableWrite's two stages: a Plan built from Changes decides which values go to the
 * secret service, then the values are written, the records applied and saved, and written values
 * undone or removed as the outcome requires. The one-go write runs the whole path. writeSecrets,
 * applyAndSave, undoSecrets and removeSecrets are the same steps taken singly, and they must run
 * in that order: a record never refers to a secret not yet written. Faults are injected through
 * failNextSave on the context and failNextWrites on the secure storage, and results are read back
 * through a fresh container plus the world's file and keyring views.
 */
#include <algorithm>
#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "DataStoreTestSupport.hpp"
#include "TolvoCore/Services/VariableWrite.hpp"

using namespace tolvo;
using tolvo::testing::DataStoreWorld;
using Change = variableWrite::Change;
using Value = variableWrite::Change::Value;

namespace {

// Renders each planned write as "NAME=value;", adding " (replaces)" when it overwrites a stored
// secret; names.at throws for an unknown id, so each case registers the ids of all its changes
// first.
std::string describe(const std::vector<variableWrite::SecretWrite>& writes, const std::map<Uuid, std::string>& names) {
    std::string text;
    for (const auto& write : writes)
        text += names.at(write.id) + "=" + write.value + (write.replacesSecret ? " (replaces)" : "") + ";";
    return text;
}

// The variable as a fresh reader of the store file and the secrets sees it.
std::string stored(DataStoreWorld& world, const Uuid& id) {
    // A separate container on the store file reports what reached disk, not what the test's
    // context holds; a secret record's value reads "[SECURED]" and a missing file or keyring entry
    // reads "-".
    ModelContainer reader(ModelConfiguration::file(world.storePath));
    const auto found = reader.mainContext().fetch<Variable>({.predicate = [&](const Variable& v) { return v.id() == id; }});
    std::string text = found.empty()
                           ? "no record"
                           : found.front()->key() + "=" + found.front()->value() + (found.front()->isSecret() ? " secret" : "");
    return text + ", file " + world.inFile(id).value_or("-") + ", keyring " + world.inKeyring(id).value_or("-");
}

// Keeps the change's id and every other field, so a copy with another value addresses the same new
// variable in a later plan step.
Change withValue(Change change, Value value) {
    change.value = std::move(value);
    return change;
}

// Each test gets a fresh world whose Web project has development and production environments; dev
// and prod hold their ids.
class VariableWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        web = world.project("Web");
        dev = world.env(web, "development")->id();
        prod = world.env(web, "production")->id();
    }
    ModelContext& context() { return world.store.context(); }
    // Both helpers save the variable at once in development only; secret passes the flag that
    // stores the value through the secret service.
    std::shared_ptr<Variable> plain(const std::string& key, const std::string& value = "plain") {
        return world.set(web, key, value, {"development"});
    }
    std::shared_ptr<Variable> secret(const std::string& key, const std::string& value = "old") {
        return world.set(web, key, value, {"development"}, true);
    }
    // No variable pointer and a fresh random id make the plan treat this as a new record in Web.
    Change newVariable(const std::string& key, std::optional<Value> value) {
        Change change;
        change.id = Uuid::random();
        change.key = key;
        change.value = std::move(value);
        change.environments = std::set<Uuid>{dev};
        change.project = web;
        return change;
    }
    // Only the variable and value are set; every other field is left unset, which keeps what is
    // stored.
    static Change existing(const std::shared_ptr<Variable>& variable, std::optional<Value> value) {
        Change change;
        change.variable = variable;
        change.value = std::move(value);
        return change;
    }
    std::string stored(const Uuid& id) { return ::stored(world, id); }

    DataStoreWorld world;
    std::shared_ptr<Project> web;
    Uuid dev, prod;
};

// What a plan sends to the secret service follows the variable as the context holds it and the plan's
// earlier changes, never the record changes alone.
TEST_F(VariableWriteTest, APlanWritesTheValuesThatEndSecret) {
    const auto p = plain("P");
    const auto s = secret("S");
    const Change made = newVariable("N", Value{"n1", false});
    // writes is the describe() text expected from the plan's secret writes, empty when nothing
    // goes to the secret service.
    const struct {
        const char* name;
        std::vector<Change> changes;
        std::string writes;
    } cases[] = {
        {"plain stays plain", {existing(p, Value{"v", false})}, ""},
        {"plain made secret", {existing(p, Value{"v", true})}, "P=v;"},
        {"a secret stays secret", {existing(s, Value{"v", false})}, "S=v (replaces);"},
        {"a secret made plain on purpose", {existing(s, Value{"v", false, false})}, ""},
        {"a value kept as stored", {existing(s, std::nullopt)}, ""},
        {"a new secret", {newVariable("T", Value{"t", true})}, "T=t;"},
        {"a new plain one turned secret, then set plain",
         {made, withValue(made, {"n2", true}), withValue(made, {"n3", false})},
         "N=n2;N=n3;"},
        {"a secret set twice: both replace what it held before the plan",
         {existing(s, Value{"a", false}), existing(s, Value{"b", true})},
         "S=a (replaces);S=b (replaces);"},
    };
    // In the "turned secret, then set plain" case, n1 is plain and plans nothing, n2 makes N
    // secret, and n3 still writes because within the plan N is secret by then; a two-member Value
    // with false leaves a secret secret, while the three-member form with a final false makes it
    // plain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        variableWrite::Plan plan;
        std::map<Uuid, std::string> names{{p->id(), "P"}, {s->id(), "S"}};
        for (const auto& change : c.changes) {
            // emplace keeps the first name when an id repeats, as when one new change is added
            // three times.
            names.emplace(change.variable ? change.variable->id() : change.id, change.key);
            plan.add(change);
        }
        EXPECT_EQ(describe(plan.secretWrites(), names), c.writes);
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            // secretWriteOf maps a change's position to its entry in secretWrites, empty when the
            // change writes no secret; that entry must carry the change's own text.
            if (const auto write = plan.secretWriteOf(i)) {
                EXPECT_EQ(plan.secretWrites().at(*write).value, c.changes[i].value->text);
            }
        }
        EXPECT_FALSE(context().hasChanges()) << "planning touches no record";
    }
}

// Written in one go, a write that fails at its secret or at its save leaves the record and the secrets
// as they were: a replaced value comes back, a new one goes.
TEST(VariableWrite, AFailedWriteLeavesTheRecordAndTheSecretsAsBefore) {
    // secretLost starts as a secret record whose keyring entry is then removed, so there is no
    // previous value to restore.
    enum class Fault { none, secretWrite, save };
    enum class Start { none, plain, secret, secretLost };
    const struct {
        const char* name;
        Start start;
        Value value;
        Fault fault;
        const char* after;
    } cases[] = {
        {"new secret", Start::none, {"new", true}, Fault::none, "K=[SECURED] secret, file new, keyring new"},
        {"new secret, save fails", Start::none, {"new", true}, Fault::save, "no record, file -, keyring -"},
        {"new secret, secret write fails", Start::none, {"new", true}, Fault::secretWrite, "no record, file -, keyring -"},
        {"secret rotated", Start::secret, {"new", false}, Fault::none, "K=[SECURED] secret, file new, keyring new"},
        {"secret rotated, save fails", Start::secret, {"new", false}, Fault::save, "K=[SECURED] secret, file old, keyring old"},
        {"secret rotated, secret write fails",
         Start::secret,
         {"new", true},
         Fault::secretWrite,
         "K=[SECURED] secret, file old, keyring old"},
        {"lost secret repaired, save fails",
         Start::secretLost,
         {"new", true},
         Fault::save,
         "K=[SECURED] secret, file -, keyring -"},
        {"plain made secret", Start::plain, {"new", true}, Fault::none, "K=[SECURED] secret, file new, keyring new"},
        {"plain made secret, save fails", Start::plain, {"new", true}, Fault::save, "K=plain, file -, keyring -"},
        {"plain made secret, secret write fails", Start::plain, {"new", true}, Fault::secretWrite, "K=plain, file -, keyring -"},
        {"secret made plain", Start::secret, {"shown", false, false}, Fault::none, "K=shown, file -, keyring -"},
        {"secret made plain, save fails",
         Start::secret,
         {"shown", false, false},
         Fault::save,
         "K=[SECURED] secret, file old, keyring old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataStoreWorld w;
        auto project = w.project("Web");
        std::shared_ptr<Variable> variable;
        if (c.start != Start::none)
            variable = w.set(project, "K", c.start == Start::plain ? "plain" : "old", {"development"}, c.start != Start::plain);
        if (c.start == Start::secretLost) w.keychain.remove(variable->id());
        Change change;
        change.variable = variable;
        change.id = Uuid::random();
        change.key = "K";
        change.value = c.value;
        change.environments = std::set<Uuid>{w.env(project, "development")->id()};
        change.project = project;
        const Uuid id = variable ? variable->id() : change.id;
        variableWrite::Plan plan;
        plan.add(change);

        // A failed save throws out of write; a failed secret write is reported in errors[0] with
        // no variable returned, and nothing throws.
        if (c.fault == Fault::save) w.store.context().failNextSave();
        if (c.fault == Fault::secretWrite) w.storage.failNextWrites();
        if (c.fault == Fault::save) {
            EXPECT_ANY_THROW(variableWrite::write(w.store.context(), w.keychain, plan));
        } else {
            const auto result = variableWrite::write(w.store.context(), w.keychain, plan);
            EXPECT_EQ(result.errors.at(0) != nullptr, c.fault == Fault::secretWrite);
            EXPECT_EQ(result.variables.at(0) == nullptr, c.fault == Fault::secretWrite);
        }
        EXPECT_FALSE(w.store.context().hasChanges());
        // In "lost secret repaired, save fails" the expected file and keyring are "-": the new
        // value is written, the save fails, and the undo removes it because nothing was there
        // before.
        EXPECT_EQ(stored(w, id), c.after);
        // At most one id in the secure storage shows that no value was left under a stray id after
        // an undo.
        EXPECT_LE(SecureStorage(w.folder.path()).allSecretIds().size(), 1u) << "no value under another id";
    }
}

// The steps one at a time, as the application runs them: the secrets are written before any record
// refers to them, a failed save rolls the context back but leaves the written values until the undo,
// and the undo puts the replaced value back and removes the new one.
TEST_F(VariableWriteTest, TheUndoAfterAFailedSaveRestoresTheReplacedValueAndRemovesTheNewOne) {
    const auto rotated = secret("ROTATED", "old");
    Change fresh = newVariable("FRESH", Value{"fresh", true});
    variableWrite::Plan plan;
    plan.add(existing(rotated, Value{"new", false}));
    plan.add(fresh);

    // writeSecrets records each id's state before writing: the rotated secret was present with
    // "old", and the new one had nothing.
    const auto written = variableWrite::writeSecrets(world.keychain, plan.secretWrites());
    EXPECT_EQ(written.firstError(), nullptr);
    ASSERT_EQ(written.previous.count(rotated->id()), 1u);
    EXPECT_EQ(written.previous.at(rotated->id()).state, variableWrite::PreviousSecret::State::present);
    EXPECT_EQ(written.previous.at(rotated->id()).value, "old");
    EXPECT_EQ(world.inFile(fresh.id), "fresh");
    EXPECT_FALSE(context().hasChanges()) << "no record waits in the context while the secrets are written";

    // The injected failure makes applyAndSave throw after writing nothing to disk; the context is
    // rolled back, but "fresh" stays in file and keyring until undoSecrets runs.
    context().failNextSave();
    EXPECT_ANY_THROW(variableWrite::applyAndSave(context(), plan, written));
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(stored(fresh.id), "no record, file fresh, keyring fresh") << "undone only by the undo step";

    variableWrite::undoSecrets(world.keychain, plan.secretWrites(), written);
    EXPECT_EQ(stored(rotated->id()), "ROTATED=[SECURED] secret, file old, keyring old");
    EXPECT_EQ(stored(fresh.id), "no record, file -, keyring -");

    // The same plan again, saved: both stand, and nothing is left to remove.
    const auto again = variableWrite::writeSecrets(world.keychain, plan.secretWrites());
    const auto result = variableWrite::applyAndSave(context(), plan, again);
    // Both written values are referenced by saved records, so nothing is named for removal.
    EXPECT_TRUE(result.unreferencedSecrets.empty());
    EXPECT_EQ(stored(rotated->id()), "ROTATED=[SECURED] secret, file new, keyring new");
    EXPECT_EQ(stored(fresh.id), "FRESH=[SECURED] secret, file fresh, keyring fresh");
}

// A change whose secret did not stand is left out, and what the later changes of that variable do is
// decided again without it: a value written for a variable that ends plain is named for removal.
TEST_F(VariableWriteTest, AChangeWhoseSecretFailedIsLeftOutAndItsLaterValueIsNotKept) {
    // This value cannot be stored by the secrets file, so the first change's secret write fails.
    const std::string notText = "\xFF\xFE"; // refused by the secrets file, alone
    Change made = newVariable("DUP", Value{notText, true});
    Change later = made;
    later.value = Value{"later", false};
    variableWrite::Plan plan;
    plan.add(made);
    plan.add(later);
    // The second change's plain flag does not make the variable plain, because the first change
    // already made it secret within the plan.
    ASSERT_EQ(plan.secretWrites().size(), 2u) << "planned as made secret by the first change";

    const auto written = variableWrite::writeSecrets(world.keychain, plan.secretWrites());
    // With the first change dropped, the variable is new again at the second change, and a plain
    // flag on a new variable leaves "later" plain; the value already written for it under made.id
    // is then unreferenced.
    const auto result = variableWrite::applyAndSave(context(), plan, written);
    EXPECT_NE(result.errors[0], nullptr);
    EXPECT_EQ(result.variables[0], nullptr);
    ASSERT_NE(result.variables[1], nullptr);
    EXPECT_EQ(result.variables[1]->value(), "later");
    EXPECT_FALSE(result.variables[1]->isSecret());
    EXPECT_EQ(result.unreferencedSecrets, std::vector<Uuid>{made.id});
    // Removal is a separate step, so the stored check after it finds neither a file nor a keyring
    // entry.
    variableWrite::removeSecrets(world.keychain, result.unreferencedSecrets);
    EXPECT_EQ(stored(made.id), "DUP=later, file -, keyring -");
}

// What each field of a change does to the record; unset fields keep what is stored.
TEST_F(VariableWriteTest, ApplyWritesTheFieldsAChangeSetsAndKeepsTheOthers) {
    // A second project, Api, is the target of the move cases.
    auto other = world.project("Api");
    const struct {
        const char* name;
        std::function<void(Change&)> set;
        std::function<std::string(const Variable&)> field;
        std::string expected;
    } cases[] = {
        {"nothing set", [](Change&) {}, [](const Variable& v) { return v.key() + " " + v.value() + " " + *v.notes(); },
         "KEY v note"},
        {"a key without rename is kept", [](Change& c) { c.key = "OTHER"; }, [](const Variable& v) { return v.key(); }, "KEY"},
        {"renamed",
         [](Change& c) {
             // Setting a key alone does nothing; rename must also be set for the new key to be
             // written.
             c.key = "OTHER";
             c.rename = true;
         },
         [](const Variable& v) { return v.key(); }, "OTHER"},
        {"notes cleared", [](Change& c) { c.notes = std::optional<std::string>(); },
         [](const Variable& v) { return v.notes().value_or("<none>"); }, "<none>"},
        {"notes set", [](Change& c) { c.notes = std::optional<std::string>(""); },
         [](const Variable& v) { return v.notes().value_or("<none>"); }, ""},
        {"environments replaced", [&](Change& c) { c.environments = std::set<Uuid>{prod}; },
         [](const Variable& v) { return v.environmentIDs(); }, Variable::encodeEnvironmentSet({prod})},
        {"moved to another project",
         [&](Change& c) {
             // Owner carries both the project id and the object, so projectID and project() move
             // together.
             c.owner = Change::Owner{other->id(), other};
         },
         [](const Variable& v) { return v.projectID() + " " + v.project()->name(); }, other->id().uuidString() + " Api"},
        {"moved to no project", [](Change& c) { c.owner = Change::Owner{}; },
         [](const Variable& v) { return v.projectID() + (v.project() ? " linked" : " unlinked"); }, " unlinked"},
        {"a project is given only where none is named", [&](Change& c) { c.project = other; },
         [](const Variable& v) { return v.project()->name(); }, "Web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new KEY with notes and deletes it afterwards, so the next case
        // can create KEY again.
        auto variable = world.set(web, "KEY", "v", {"development"}, false, "note");
        Change change = existing(variable, std::nullopt);
        c.set(change);
        variableWrite::Plan plan;
        plan.add(change);
        variableWrite::write(context(), world.keychain, plan);
        EXPECT_EQ(c.field(*variable), c.expected);
        world.store.deleteVariable(*variable);
    }

    // A set written in lower case by another program is written again as every program writes it.
    auto lowerCase = plain("LOWER");
    std::string text = lowerCase->environmentIDs();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The lowered text is set straight on the record and saved, as another program would store it.
    lowerCase->setEnvironmentIDs(text);
    context().save();
    Change change = existing(lowerCase, std::nullopt);
    change.environments = std::set<Uuid>{dev};
    variableWrite::Plan plan;
    plan.add(change);
    variableWrite::write(context(), world.keychain, plan);
    // Applying the dev set writes it again in the usual encoding, and appliesTo matches dev on the
    // rewritten text.
    EXPECT_TRUE(lowerCase->appliesTo(dev));

    // New variables take the project's count as their order, one after another.
    const auto count = static_cast<std::int64_t>(web->variableCount());
    variableWrite::Plan news;
    news.add(newVariable("A", Value{"a", false}));
    news.add(newVariable("B", Value{"b", true}));
    const auto result = variableWrite::write(context(), world.keychain, news);
    EXPECT_EQ(result.variables[0]->order(), count);
    EXPECT_EQ(result.variables[1]->order(), count + 1);
    EXPECT_EQ(result.variables[1]->project(), web);
    // projectID holds the project's id as uuidString text, matching the linked project object.
    EXPECT_EQ(result.variables[1]->projectID(), web->id().uuidString());
}

} // namespace
