#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "StoreTestSupport.hpp"
#include "TemporaryFolder.hpp"

using namespace tolvo;
using tolvo::testing::rawConnection;
using tolvo::testing::rowCount;
using tolvo::testing::seedProject;

namespace {

class ModelContextTest : public ::testing::Test {
protected:
    std::filesystem::path storePath() const { return folder_.path() / "default.store"; }
    std::unique_ptr<ModelContainer> openStore(std::chrono::milliseconds busyTimeout = std::chrono::seconds(10)) {
        auto configuration = ModelConfiguration::file(storePath());
        configuration.busyTimeout = busyTimeout;
        return std::make_unique<ModelContainer>(configuration);
    }
    std::unique_ptr<ModelContainer> openReadingListsOnDemand() {
        auto configuration = ModelConfiguration::file(storePath());
        configuration.loadListsOnDemand = true;
        return std::make_unique<ModelContainer>(configuration);
    }
    // Three projects of 4, 3 and 2 variables, saved and closed; returns Web's identifier.
    std::string seedWebApiDocs() {
        auto writer = openStore();
        std::string webID = seedProject(writer->mainContext(), "Web", 4).project->id().uuidString();
        seedProject(writer->mainContext(), "Api", 3);
        seedProject(writer->mainContext(), "Docs", 2);
        writer->mainContext().save();
        return webID;
    }

    tolvo::testing::TemporaryFolder folder_;
};

template <typename Record>
std::shared_ptr<Record> fetchOne(ModelContext& context, std::function<bool(const Record&)> predicate) {
    auto found = context.fetch<Record>({.predicate = std::move(predicate)});
    return found.size() == 1 ? found.front() : nullptr;
}

PersistenceError::Kind saveErrorKind(ModelContext& context) {
    try {
        context.save();
    } catch (const PersistenceError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "save() did not fail";
    return PersistenceError::Kind::readFailed;
}

} // namespace

TEST_F(ModelContextTest, FetchAndCountSeeUnsavedInsertsAndHidePendingDeletes) {
    ModelContainer container(ModelConfiguration::inMemory());
    auto& context = container.mainContext();
    auto seeded = seedProject(context, "web10", 4);
    seedProject(context, "Web1", 0);
    seedProject(context, "web2", 0);

    EXPECT_EQ(context.fetchCount<Project>(), 3u);
    EXPECT_EQ(context.fetchCount<EnvironmentGroup>(), 9u); // inserted by their link
    EXPECT_EQ(context.fetchCount<Variable>({.predicate = [](const Variable& v) { return v.order() >= 2; }}), 2u);

    const auto byName = context.fetch<Project>({.sortBy = {SortDescriptor<Project>::localizedStandard(&Project::name)}});
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName[0]->name(), "Web1");
    EXPECT_EQ(byName[1]->name(), "web2");
    EXPECT_EQ(byName[2]->name(), "web10");

    const auto newestFirst = context.fetch<Variable>(
        {.sortBy = {SortDescriptor<Variable>::by(&Variable::order, SortOrder::reverse)}, .fetchLimit = 2});
    ASSERT_EQ(newestFirst.size(), 2u);
    EXPECT_EQ(newestFirst[0], seeded.variables[3]);
    EXPECT_EQ(newestFirst[1], seeded.variables[2]);

    const auto newestProjects =
        context.fetch<Project>({.sortBy = {SortDescriptor<Project>::by(&Project::timestamp, SortOrder::reverse)}});
    EXPECT_TRUE(std::is_sorted(newestProjects.begin(), newestProjects.end(),
                               [](const auto& a, const auto& b) { return a->timestamp() > b->timestamp(); }));

    context.save();
    context.remove(seeded.variables[1]);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(context.fetchCount<Variable>(), 3u);
    EXPECT_EQ(fetchOne<Variable>(context, [](const Variable& v) { return v.key() == "KEY_1"; }), nullptr);
    EXPECT_EQ(seeded.project->variables().size(), 3u);
}

TEST_F(ModelContextTest, LinkingInsertsDetachedRecordsAndRefusesForeignOrDeletedOnes) {
    ModelContainer container(ModelConfiguration::inMemory());
    auto& context = container.mainContext();

    // A detached project with its environments goes in as a whole.
    auto project = Project::create("Web", "#8E8E93", "folder.fill");
    EnvironmentGroup::createDefaults(project, nullptr);
    EXPECT_EQ(project->groups().front()->modelContext(), nullptr);
    context.insert(project);
    for (const auto& group : project->groups()) EXPECT_EQ(group->state(), ModelState::inserted);

    // A detached variable linked to a stored project joins it.
    auto variable = Variable::create("K", "v", false, std::nullopt, 0, {}, project->id());
    variable->setProject(project);
    EXPECT_EQ(variable->modelContext(), &context);
    context.save();

    // A detached project that a stored variable is linked to joins as well.
    auto other = Project::create("Other", "#8E8E93", "folder.fill");
    variable->setProject(other);
    EXPECT_EQ(other->state(), ModelState::inserted);
    EXPECT_TRUE(project->variables().empty());

    ModelContainer second(ModelConfiguration::inMemory());
    auto foreign = Project::create("Foreign", "#8E8E93", "folder.fill");
    second.mainContext().insert(foreign);
    EXPECT_THROW(variable->setProject(foreign), std::logic_error);

    context.remove(project);
    EXPECT_THROW(variable->setProject(project), std::logic_error);
    EXPECT_THROW(context.insert(project), std::logic_error);
}

TEST_F(ModelContextTest, SavedRecordsComeBackWithTheirValuesAndLinks) {
    Uuid projectId;
    Variable::BackingData savedVariable;
    {
        auto container = openStore();
        auto seeded = seedProject(container->mainContext(), "Web", 2);
        seeded.variables[0]->setNotes(std::string(""));
        seeded.variables[1]->setIsSecret(true);
        seeded.variables[1]->setEnvironments({seeded.groups[0]->id(), seeded.groups[2]->id()});
        container->mainContext().save();
        projectId = seeded.project->id();
        savedVariable = seeded.variables[1]->persistentBackingData();
    }

    auto container = openStore();
    auto& context = container->mainContext();
    auto project = fetchOne<Project>(context, [&](const Project& p) { return p.id() == projectId; });
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->state(), ModelState::persisted);
    EXPECT_EQ(project->groups().size(), 3u);
    ASSERT_EQ(project->variables().size(), 2u);

    auto first = fetchOne<Variable>(context, [](const Variable& v) { return v.key() == "KEY_0"; });
    auto second = fetchOne<Variable>(context, [](const Variable& v) { return v.key() == "KEY_1"; });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->notes(), std::optional<std::string>("")); // empty notes are not absent notes
    EXPECT_EQ(first->project(), project);                      // the identity map hands out one object per row
    const auto& loaded = second->persistentBackingData();
    EXPECT_EQ(loaded.id, savedVariable.id);
    EXPECT_TRUE(loaded.isSecret);
    EXPECT_FALSE(loaded.notes.has_value());
    EXPECT_EQ(loaded.timestamp, savedVariable.timestamp);
    EXPECT_EQ(loaded.environmentIDs, savedVariable.environmentIDs);
    EXPECT_EQ(loaded.projectID, projectId.uuidString());
    EXPECT_TRUE(second->isShared());
    EXPECT_FALSE(second->cachedEnvironments().has_value());
    EXPECT_EQ(project->variables(project->groups().front()->id()).size() +
                  project->variables(project->groups().back()->id()).size() +
                  project->variables(project->groups()[1]->id()).size(),
              3u);
}

TEST_F(ModelContextTest, DeletingAProjectLeavesNoRowsAndDeletingAVariableLeavesTheRest) {
    auto container = openStore();
    auto& context = container->mainContext();
    auto doomed = seedProject(context, "Doomed", 5);
    auto kept = seedProject(context, "Kept", 3);
    kept.variables[1]->setProject(kept.project); // linking again lists it once
    EXPECT_EQ(kept.project->variables().size(), 3u);
    context.save();

    context.remove(kept.variables[1]);
    EXPECT_EQ(kept.project->variables().size(), 2u);
    EXPECT_EQ(kept.variables[1]->project(), nullptr);
    EXPECT_EQ(kept.project->groups().size(), 3u);

    context.remove(doomed.project);
    EXPECT_TRUE(doomed.project->groups().empty());
    EXPECT_TRUE(doomed.variables[0]->isDeleted());
    EXPECT_EQ(context.fetchCount<EnvironmentGroup>(), 3u);
    EXPECT_EQ(context.fetchCount<Variable>(), 2u);
    context.save();

    EXPECT_EQ(rowCount(storePath(), "Project"), 1);
    EXPECT_EQ(rowCount(storePath(), "EnvironmentGroup"), 3);
    EXPECT_EQ(rowCount(storePath(), "Variable"), 2);
    EXPECT_EQ(doomed.project->modelContext(), nullptr);
    EXPECT_FALSE(context.hasChanges());

    // An environment's deletion only takes it out of its project's list.
    context.remove(kept.groups[2]);
    context.save();
    EXPECT_EQ(kept.project->groups().size(), 2u);
    EXPECT_EQ(rowCount(storePath(), "Project"), 1);
    EXPECT_EQ(rowCount(storePath(), "Variable"), 2);
}

TEST_F(ModelContextTest, AFailedSaveKeepsThePendingChangesAndRollbackRestoresTheSavedState) {
    auto container = openStore();
    auto& context = container->mainContext();
    auto seeded = seedProject(context, "Web", 2);
    auto other = seedProject(context, "Other", 0);
    context.save();

    seeded.project->setName("Renamed");
    seeded.variables[0]->setValue("changed");
    seeded.variables[1]->setProject(other.project);
    context.remove(seeded.groups[1]);
    context.remove(other.project); // takes its environments and the moved variable along
    auto added = Variable::create("NEW", "n", false, std::nullopt, 9, {}, std::nullopt);
    added->setProject(seeded.project);

    context.failNextSave();
    EXPECT_EQ(saveErrorKind(context), PersistenceError::Kind::saveFailed);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(seeded.project->name(), "Renamed");
    EXPECT_EQ(added->state(), ModelState::inserted);
    EXPECT_EQ(rowCount(storePath(), "Project"), 2);
    EXPECT_EQ(rowCount(storePath(), "Variable"), 2);
    EXPECT_EQ(rawConnection(storePath()).queryText("SELECT name FROM \"Project\" WHERE name = 'Renamed'"), "");

    bool nameRestoredNotified = false, listNotified = false;
    withObservationTracking([&] { (void)seeded.project->name(); }, [&] { nameRestoredNotified = true; });
    withObservationTracking([&] { (void)seeded.project->variables(); }, [&] { listNotified = true; });
    context.rollback();

    EXPECT_TRUE(nameRestoredNotified);
    EXPECT_TRUE(listNotified) << "the unsaved variable left the list";
    EXPECT_EQ(seeded.project->variables(), seeded.variables) << "in the saved order";
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(seeded.project->name(), "Web");
    EXPECT_EQ(seeded.variables[0]->value(), "value 0");
    EXPECT_EQ(seeded.variables[1]->project(), seeded.project);
    EXPECT_EQ(seeded.project->variables().size(), 2u);
    EXPECT_EQ(seeded.project->groups().size(), 3u);
    EXPECT_EQ(other.project->state(), ModelState::persisted);
    EXPECT_EQ(other.project->groups().size(), 3u);
    EXPECT_EQ(added->state(), ModelState::detached);
    EXPECT_EQ(added->project(), nullptr);
    EXPECT_EQ(context.fetchCount<Project>(), 2u);
    EXPECT_EQ(context.fetchCount<EnvironmentGroup>(), 6u);
    EXPECT_EQ(context.fetchCount<Variable>(), 2u);

    // The restored state is the saved one: a later save writes only what changes from here.
    seeded.variables[0]->setKey("KEY_ZERO");
    context.save();
    EXPECT_EQ(rowCount(storePath(), "EnvironmentGroup"), 6);
    EXPECT_EQ(rawConnection(storePath()).queryText("SELECT key FROM \"Variable\" WHERE value = 'value 0'"), "KEY_ZERO");
}

TEST_F(ModelContextTest, ASaveWritesOnlyTheChangedColumns) {
    auto container = openStore();
    auto& context = container->mainContext();
    auto seeded = seedProject(context, "Web", 0);
    context.save();

    // Another program changes the colour; this context, not refreshed, changes the name.
    rawConnection(storePath()).execute("UPDATE \"Project\" SET \"colorHex\" = '#000000'");
    seeded.project->setName("Renamed");
    context.save();

    auto db = rawConnection(storePath());
    EXPECT_EQ(db.queryText("SELECT name FROM \"Project\""), "Renamed");
    EXPECT_EQ(db.queryText("SELECT colorHex FROM \"Project\""), "#000000");
}

TEST_F(ModelContextTest, ABusyStoreFailsTheSaveWithoutLosingTheChanges) {
    auto container = openStore(std::chrono::milliseconds(50));
    auto& context = container->mainContext();
    seedProject(context, "Web", 1);

    auto other = rawConnection(storePath());
    other.execute("BEGIN IMMEDIATE");
    EXPECT_EQ(saveErrorKind(context), PersistenceError::Kind::storeBusy);
    EXPECT_TRUE(context.hasChanges());
    other.execute("COMMIT");

    context.save();
    EXPECT_EQ(rowCount(storePath(), "Variable"), 1);
}

TEST_F(ModelContextTest, RefreshMergesAnotherConnectionsCommits) {
    auto writerContainer = openStore();
    auto& writer = writerContainer->mainContext();
    auto seeded = seedProject(writer, "Web", 3);
    writer.save();

    auto readerContainer = openStore();
    auto& reader = readerContainer->mainContext();
    std::vector<ModelContextChange> changes;
    reader.addChangeObserver([&](ModelContextChange change) { changes.push_back(change); });
    EXPECT_FALSE(reader.refreshIfChangedExternally());

    auto project = fetchOne<Project>(reader, [](const Project&) { return true; });
    auto kept = fetchOne<Variable>(reader, [](const Variable& v) { return v.key() == "KEY_0"; });
    auto gone = fetchOne<Variable>(reader, [](const Variable& v) { return v.key() == "KEY_2"; });
    ASSERT_TRUE(project && kept && gone);
    kept->setValue("reader's edit");
    bool nameNotified = false;
    withObservationTracking([&] { (void)project->name(); }, [&] { nameNotified = true; });

    seeded.project->setName("Renamed");
    seeded.variables[0]->setKey("RENAMED_KEY");
    writer.remove(seeded.variables[2]);
    auto added = Variable::create("ADDED", "a", false, std::nullopt, 5, {seeded.groups[1]->id()}, seeded.project->id());
    added->setProject(seeded.project);
    writer.save();

    EXPECT_EQ(project->name(), "Web");
    EXPECT_TRUE(reader.refreshIfChangedExternally());
    EXPECT_EQ(changes, std::vector<ModelContextChange>{ModelContextChange::storeChangedExternally});
    EXPECT_TRUE(nameNotified);
    EXPECT_EQ(project->name(), "Renamed");
    EXPECT_EQ(kept->key(), "RENAMED_KEY");     // the other program's change
    EXPECT_EQ(kept->value(), "reader's edit"); // this context's unsaved change survives
    EXPECT_EQ(gone->modelContext(), nullptr);
    EXPECT_TRUE(gone->isDeleted());
    auto arrived = fetchOne<Variable>(reader, [](const Variable& v) { return v.key() == "ADDED"; });
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->project(), project);
    EXPECT_EQ(project->variables().size(), 3u);
    EXPECT_FALSE(reader.refreshIfChangedExternally());

    // The reader's own save reaches the writer the same way.
    reader.save();
    EXPECT_TRUE(writer.refreshIfChangedExternally());
    EXPECT_EQ(seeded.variables[0]->value(), "reader's edit");

    // A project deleted elsewhere disappears here with its environments and variables, even with
    // unsaved edits on them.
    kept->setValue("edit of a doomed variable");
    auto unsaved = Variable::create("UNSAVED", "u", false, std::nullopt, 7, {}, project->id());
    unsaved->setProject(project);
    writer.remove(seeded.project);
    writer.save();
    EXPECT_TRUE(reader.refreshIfChangedExternally());
    EXPECT_EQ(reader.fetchCount<Project>(), 0u);
    EXPECT_EQ(reader.fetchCount<EnvironmentGroup>(), 0u);
    EXPECT_EQ(reader.fetchCount<Variable>(), 0u);
    EXPECT_EQ(kept->modelContext(), nullptr);
    EXPECT_EQ(unsaved->modelContext(), nullptr);
    EXPECT_FALSE(reader.hasChanges());
}

TEST_F(ModelContextTest, ACommitFromAnotherProcessBecomesVisibleAfterTheRefresh) {
    auto container = openStore();
    auto& context = container->mainContext();
    seedProject(context, "Here", 0);
    context.save();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        try {
            ModelContainer elsewhere(ModelConfiguration::file(storePath()));
            seedProject(elsewhere.mainContext(), "From another process", 2);
            elsewhere.mainContext().save();
            status = 0;
        } catch (...) {}
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(context.fetchCount<Project>(), 1u);
    EXPECT_TRUE(context.refreshIfChangedExternally());
    auto arrived = fetchOne<Project>(context, [](const Project& p) { return p.name() == "From another process"; });
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->groups().size(), 3u);
    EXPECT_EQ(arrived->variables().size(), 2u);
}

// A reader that looked at most touchedReach touches ago catches up by the journal, however full the
// journal happened to be when it looked; one further behind is told that it cannot.
TEST_F(ModelContextTest, TheTouchJournalAlwaysReachesBackItsReach) {
    ModelContainer container(ModelConfiguration::inMemory());
    auto& context = container.mainContext();
    auto seeded = seedProject(context, "Web", 2);
    context.save();
    const auto touch = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) seeded.variables[i % 2]->setOrder(static_cast<std::int64_t>(i));
    };
    // Readers that start at every fill level of the journal over three of its lengths.
    for (std::size_t start = 0; start < 6 * ModelContext::touchedReach; start += 509) {
        SCOPED_TRACE("start " + std::to_string(start));
        const auto seen = context.changeCount();
        touch(ModelContext::touchedReach);
        std::uint64_t visited = 0;
        EXPECT_TRUE(context.touchedSince(seen, [&](PersistentModel&) { ++visited; }));
        EXPECT_EQ(visited, context.changeCount() - seen);
        touch(509);
    }
    const auto longAgo = context.changeCount();
    touch(3 * ModelContext::touchedReach);
    EXPECT_FALSE(context.touchedSince(longAgo, [](PersistentModel&) {}));
}

// A reader that looked just before another program's commit follows its merge by what it touched,
// however many records that was, and the touches after it too; one that looked before an earlier
// merge, with the journal gone past it, is told that it cannot.
TEST_F(ModelContextTest, AMergeOfMoreRecordsThanTheJournalKeepsIsFollowedWhole) {
    auto container = openStore();
    auto& context = container->mainContext();
    constexpr std::size_t many = 2 * ModelContext::touchedReach + 10;
    // A commit of more than half the rows in memory is read whole instead: these keep it below that.
    auto here = seedProject(context, "Here", static_cast<int>(3 * many));
    context.save();
    ModelContainer other(ModelConfiguration::file(storePath()));
    auto& theirs = other.mainContext();
    const auto addMany = [&](const std::string& prefix) {
        theirs.refreshIfChangedExternally();
        auto project = theirs.fetch<Project>().at(0);
        for (std::size_t i = 0; i < many; ++i) {
            auto variable = Variable::create(prefix + std::to_string(i), "v", false, std::nullopt, 0,
                                             {project->groups().front()->id()}, project->id());
            variable->setProject(project);
        }
        theirs.save();
    };
    const auto keysTouchedSince = [&](std::uint64_t count, bool& followed) {
        std::set<std::string> keys;
        followed = context.touchedSince(count, [&](PersistentModel& record) {
            if (&record.entity() == &Variable::schemaMetadata()) keys.insert(static_cast<Variable&>(record).key());
        });
        return keys;
    };

    const auto beforeFirst = context.changeCount();
    addMany("FIRST_");
    ASSERT_TRUE(context.refreshIfChangedExternally());
    here.variables.front()->setValue("changed here");
    std::set<std::string> expected{here.variables.front()->key()};
    for (const auto& variable : context.fetch<Variable>())
        if (variable->key().starts_with("FIRST_")) expected.insert(variable->key());
    ASSERT_EQ(expected.size(), many + 1);
    bool followed = false;
    EXPECT_EQ(keysTouchedSince(beforeFirst, followed), expected);
    EXPECT_TRUE(followed);

    const auto beforeSecond = context.changeCount();
    addMany("SECOND_");
    ASSERT_TRUE(context.refreshIfChangedExternally());
    EXPECT_EQ(keysTouchedSince(beforeSecond, followed).size(), many);
    EXPECT_TRUE(followed);
    EXPECT_TRUE(keysTouchedSince(beforeFirst, followed).empty());
    EXPECT_FALSE(followed) << "the first merge is no longer kept";
}

// A look-up by text that found every row of the file in memory is answered from memory while the
// file holds nothing more; a commit by another program that puts a row naming the text in a list not
// read yet is found again.
TEST_F(ModelContextTest, ALookUpByTextFindsWhatAnotherProgramPutInAListNotRead) {
    const std::string webID = seedWebApiDocs();
    auto lazy = openReadingListsOnDemand();
    auto& context = lazy->mainContext();
    const auto found = [&] {
        std::vector<std::string> keys;
        for (const auto& variable : context.fetchWhereText<Variable>(Variable::Key::projectID, webID))
            keys.push_back(variable->key() + "@" + (variable->project() ? variable->project()->name() : std::string("-")));
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const std::vector<std::string> web{"KEY_0@Web", "KEY_1@Web", "KEY_2@Web", "KEY_3@Web"};
    EXPECT_EQ(found(), web);
    EXPECT_EQ(found(), web);

    auto other = rawConnection(storePath());
    // A row of Web's list, read here: merged, and the look-up still answers from memory.
    other.execute(R"(UPDATE "Variable" SET "value" = 'new' WHERE "key" = 'KEY_0' AND "projectID" = ')" + webID + "'");
    ASSERT_TRUE(context.refreshIfChangedExternally());
    EXPECT_EQ(found(), web);
    // A row of Api's list, not read here, that now names Web.
    other.execute(R"(UPDATE "Variable" SET "projectID" = ')" + webID +
                  R"(' WHERE "key" = 'KEY_2' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Api'))");
    ASSERT_TRUE(context.refreshIfChangedExternally());
    EXPECT_EQ(found(), (std::vector<std::string>{"KEY_0@Web", "KEY_1@Web", "KEY_2@Api", "KEY_2@Web", "KEY_3@Web"}));
    // Committed to Docs' list, not read here, and not merged yet: the look-up reads the file.
    other.execute(R"(UPDATE "Variable" SET "projectID" = ')" + webID +
                  R"(' WHERE "key" = 'KEY_1' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Docs'))");
    EXPECT_EQ(found(), (std::vector<std::string>{"KEY_0@Web", "KEY_1@Docs", "KEY_1@Web", "KEY_2@Api", "KEY_2@Web", "KEY_3@Web"}));
}

TEST_F(ModelContextTest, ChangeObserversHearSavesAndRollbacksUntilRemoved) {
    ModelContainer container(ModelConfiguration::inMemory());
    auto& context = container.mainContext();
    std::vector<ModelContextChange> changes;
    const auto token = context.addChangeObserver([&](ModelContextChange change) { changes.push_back(change); });

    context.save(); // nothing to save: no change
    seedProject(context, "Web", 1);
    context.save();
    seedProject(context, "Dropped", 1);
    context.rollback();
    context.removeChangeObserver(token);
    seedProject(context, "Unheard", 0);
    context.save();
    EXPECT_EQ(changes, (std::vector<ModelContextChange>{ModelContextChange::saved, ModelContextChange::rolledBack}));
}

namespace {

// What a context holds, as text that compares whole: every live record's stored values and links.
std::vector<std::string> picture(ModelContext& context) {
    std::vector<std::string> lines;
    for (const auto& project : context.fetch<Project>())
        lines.push_back("P " + project->id().uuidString() + " " + project->name() + " groups=" +
                        std::to_string(project->groups().size()) + " variables=" + std::to_string(project->variables().size()));
    for (const auto& group : context.fetch<EnvironmentGroup>())
        lines.push_back("G " + group->id().uuidString() + " " + group->name() + " of " +
                        (group->project() ? group->project()->name() : std::string("-")));
    for (const auto& variable : context.fetch<Variable>())
        lines.push_back("V " + variable->id().uuidString() + " " + variable->key() + "=" + variable->value() + " order " +
                        std::to_string(variable->order()) + " of " +
                        (variable->project() ? variable->project()->name() : std::string("-")));
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// Another writer may be any program that writes the file (an older build, a repair tool): the reader
// takes in exactly what it committed, whether it reads the changed rows only or falls back to all.
TEST_F(ModelContextTest, RefreshTakesInWhatAnyWriterCommittedAsAFreshLoadSeesIt) {
    struct Case {
        const char* name;
        std::vector<std::string> statements; // run by a plain connection, one transaction
    };
    const std::vector<Case> cases = {
        {"value and key of one row", {R"(UPDATE "Variable" SET "value" = 'changed', "key" = 'NEW_KEY' WHERE "key" = 'KEY_1')"}},
        {"a row moved to another project",
         {R"(UPDATE "Variable" SET "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Api') WHERE "key" = 'KEY_2')"}},
        {"a row added",
         {R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "order", "timestamp", "environmentIDs", "projectID", "project")
             SELECT '0000000A-0000-4000-8000-00000000000A', 'ADDED', 'v', 0, 9, 0, '', "id", rowid FROM "Project" WHERE "name" = 'Web')"}},
        {"a project deleted with its rows by the cascade", {R"(DELETE FROM "Project" WHERE "name" = 'Web')"}},
        {"a change the log no longer reaches",
         {R"(UPDATE "Project" SET "name" = 'Renamed' WHERE "name" = 'Api')", R"(DELETE FROM "StoreChange")"}},
        {"rows deleted then the same keys reused",
         {R"(DELETE FROM "Variable" WHERE "key" = 'KEY_3')", R"(UPDATE "Variable" SET "notes" = 'n' WHERE "key" = 'KEY_0')"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove(storePath());
        {
            auto writer = openStore();
            seedProject(writer->mainContext(), "Web", 4);
            seedProject(writer->mainContext(), "Api", 2);
            writer->mainContext().save();
        }
        auto reader = openStore();
        auto& context = reader->mainContext();
        {
            auto other = rawConnection(storePath());
            other.execute("PRAGMA foreign_keys = ON");
            other.execute("BEGIN IMMEDIATE");
            for (const auto& statement : testCase.statements) other.execute(statement);
            other.execute("COMMIT");
        }
        EXPECT_TRUE(context.refreshIfChangedExternally());
        EXPECT_FALSE(context.hasChanges());
        auto fresh = openStore();
        EXPECT_EQ(picture(context), picture(fresh->mainContext()));
        EXPECT_FALSE(context.refreshIfChangedExternally());
    }
}

// A store file written before the change log existed: opening it adds the log and its triggers and
// leaves the records as they were, and from then on a refresh takes in another program's commit by the
// log alone (a change whose entry is gone from the log shows that nothing else was read).
TEST_F(ModelContextTest, AStoreFromBeforeTheChangeLogGainsItAndRefreshesByIt) {
    std::vector<std::string> original;
    {
        auto writer = openStore();
        seedProject(writer->mainContext(), "Web", 4);
        seedProject(writer->mainContext(), "Api", 2);
        writer->mainContext().save();
        original = picture(writer->mainContext());
    }
    const auto logObjects = [&] {
        return rawConnection(storePath())
            .queryInt64(
                R"(SELECT count(*) FROM sqlite_master WHERE name = 'StoreChange' OR (type = 'trigger' AND name GLOB '*_log*'))");
    };
    ASSERT_EQ(logObjects(), 10);
    {
        auto old = rawConnection(storePath());
        for (const char* entity : {"Project", "EnvironmentGroup", "Variable"})
            for (const char* event : {"Insert", "Update", "Delete"})
                old.execute("DROP TRIGGER " + platform::quoteSqlIdentifier(std::string(entity) + "_log" + event));
        old.execute(R"(DROP TABLE "StoreChange")");
    }
    ASSERT_EQ(logObjects(), 0);

    auto reader = openStore();
    auto& context = reader->mainContext();
    EXPECT_EQ(logObjects(), 10);
    EXPECT_EQ(picture(context), original);
    EXPECT_FALSE(context.refreshIfChangedExternally());

    {
        auto other = rawConnection(storePath());
        other.execute("BEGIN IMMEDIATE");
        other.execute(R"(UPDATE "Variable" SET "value" = 'logged' WHERE "key" = 'KEY_3')");
        other.execute(R"(UPDATE "Variable" SET "value" = 'unlogged' WHERE "key" = 'KEY_2')");
        other.execute(R"(DELETE FROM "StoreChange" WHERE rowid = (SELECT max(rowid) FROM "StoreChange"))");
        other.execute("COMMIT");
    }
    EXPECT_TRUE(context.refreshIfChangedExternally());
    const auto valueOf = [&](const std::string& key) {
        const auto found = fetchOne<Variable>(context, [&](const Variable& v) { return v.key() == key; });
        return found ? found->value() : std::string("<none>");
    };
    EXPECT_EQ(valueOf("KEY_3"), "logged");
    EXPECT_EQ(valueOf("KEY_2"), "value 2") << "read by the log, not by reading every row";
}

// A reader's own saves are not read back, yet a commit of another program that came before them is.
TEST_F(ModelContextTest, ARefreshAfterOwnSavesStillSeesEarlierCommitsOfOthers) {
    auto aContainer = openStore();
    auto bContainer = openStore();
    auto& a = aContainer->mainContext();
    auto& b = bContainer->mainContext();
    auto seeded = seedProject(a, "Web", 2);
    a.save();
    EXPECT_TRUE(b.refreshIfChangedExternally());

    seeded.variables[0]->setValue("from a");
    a.save();
    auto inB = fetchOne<Variable>(b, [](const Variable& v) { return v.key() == "KEY_1"; });
    ASSERT_NE(inB, nullptr);
    inB->setValue("from b");
    b.save(); // b has not merged a's commit yet
    EXPECT_TRUE(b.refreshIfChangedExternally());
    EXPECT_EQ(fetchOne<Variable>(b, [](const Variable& v) { return v.key() == "KEY_0"; })->value(), "from a");
    EXPECT_TRUE(a.refreshIfChangedExternally());
    EXPECT_EQ(seeded.variables[1]->value(), "from b");
}

namespace {

// Each project's lists as ids in list order: what on-demand loading must give exactly as a full read.
std::vector<std::string> listsOf(ModelContext& context) {
    std::vector<std::string> lines;
    auto projects = context.fetch<Project>();
    std::sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
    for (const auto& project : projects) {
        std::string line = project->name() + ":";
        for (const auto& group : project->groups()) line += " g" + group->name();
        for (const auto& variable : project->variables())
            line += " " + variable->key() + "=" + variable->value() + "@" + std::to_string(variable->storeKey());
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// A look-up by a text column answers what a fetch with that predicate answers, unsaved changes
// included, whether every row was read at opening or lists are read on demand; in the latter, a list
// one of its rows belongs to is read whole, so every list keeps the order a full read gives.
TEST_F(ModelContextTest, FetchWhereTextAnswersAsAFetchAndKeepsListsWhole) {
    std::string webID;
    {
        auto writer = openStore();
        webID = seedProject(writer->mainContext(), "Web", 4).project->id().uuidString();
        seedProject(writer->mainContext(), "Api", 3);
        seedProject(writer->mainContext(), "Docs", 2);
        writer->mainContext().save();
        auto other = rawConnection(storePath());
        // Api's last variable names Web; one of Docs' names Web and links nowhere.
        other.execute(R"(UPDATE "Variable" SET "projectID" = (SELECT "id" FROM "Project" WHERE "name" = 'Web')
                         WHERE "key" = 'KEY_2' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Api'))");
        other.execute(R"(UPDATE "Variable" SET "projectID" = (SELECT "id" FROM "Project" WHERE "name" = 'Web'), "project" = NULL
                         WHERE "key" = 'KEY_1' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Docs'))");
    }
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "lists read on demand" : "every row read at opening");
        auto configuration = ModelConfiguration::file(storePath());
        configuration.loadListsOnDemand = onDemand;
        ModelContainer container(configuration);
        auto& context = container.mainContext();
        auto web = fetchOne<Project>(context, [](const Project& p) { return p.name() == "Web"; });
        ASSERT_NE(web, nullptr);
        for (const auto& variable : web->variables())
            if (variable->key() == "KEY_0") variable->setProjectID(std::string("elsewhere"));

        std::vector<std::string> found;
        for (const auto& variable : context.fetchWhereText<Variable>(Variable::Key::projectID, webID))
            found.push_back(variable->key() + "@" + (variable->project() ? variable->project()->name() : std::string("-")));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"KEY_1@-", "KEY_1@Web", "KEY_2@Api", "KEY_2@Web", "KEY_3@Web"}));

        context.rollback();
        auto full = openStore();
        EXPECT_EQ(listsOf(context), listsOf(full->mainContext()));
    }
}

// A context that reads lists on demand answers as one that read everything at opening: before and
// after another program's commits (into lists read and not read yet), local edits, a deletion that
// cascades through a list never read, and a fetch of every variable.
TEST_F(ModelContextTest, ListsReadOnDemandAnswerAsAFullReadDoes) {
    seedWebApiDocs();
    auto lazy = openReadingListsOnDemand();
    auto& context = lazy->mainContext();
    auto expectSameAsFullRead = [&] {
        auto full = openStore();
        EXPECT_EQ(listsOf(context), listsOf(full->mainContext()));
    };
    auto web = fetchOne<Project>(context, [](const Project& p) { return p.name() == "Web"; });
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->variables().size(), 4u);

    {
        auto other = rawConnection(storePath());
        other.execute("PRAGMA foreign_keys = ON");
        other.execute(R"(UPDATE "Variable" SET "value" = 'moved', "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Api')
                         WHERE "key" = 'KEY_0' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Web'))");
        other.execute(R"(UPDATE "Variable" SET "value" = 'edited' WHERE "key" = 'KEY_1')");
        other.execute(R"(INSERT INTO "Project" ("id", "name", "colorHex", "icon", "timestamp")
                         VALUES ('0000000B-0000-4000-8000-00000000000B', 'New', '#000000', 'folder', 0))");
        other.execute(
            R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "order", "timestamp", "environmentIDs", "projectID", "project")
                         SELECT '0000000C-0000-4000-8000-00000000000C', 'FRESH', 'f', 0, 0, 0, '', "id", rowid FROM "Project" WHERE "name" = 'New')");
    }
    EXPECT_TRUE(context.refreshIfChangedExternally());
    EXPECT_FALSE(context.hasChanges());
    expectSameAsFullRead();

    // A deletion of a project whose lists were never read takes every member with it.
    auto lazyAgain = openReadingListsOnDemand();
    auto& again = lazyAgain->mainContext();
    auto docs = fetchOne<Project>(again, [](const Project& p) { return p.name() == "Docs"; });
    ASSERT_NE(docs, nullptr);
    again.remove(docs);
    again.save();
    EXPECT_EQ(again.fetchCount<Variable>(), static_cast<std::size_t>(rowCount(storePath(), "Variable")));
    EXPECT_EQ(again.fetchCount<EnvironmentGroup>(), static_cast<std::size_t>(rowCount(storePath(), "EnvironmentGroup")));

    // A new variable in a list not read yet (it joins after the rows already stored), then every
    // variable fetched.
    auto third = openReadingListsOnDemand();
    auto fresh = fetchOne<Project>(third->mainContext(), [](const Project& p) { return p.name() == "New"; });
    ASSERT_NE(fresh, nullptr);
    auto added = Variable::create("ADDED", "a", false, std::nullopt, 9, {}, fresh->id());
    added->setProject(fresh);
    third->mainContext().save();
    EXPECT_TRUE(context.refreshIfChangedExternally());
    EXPECT_EQ(listsOf(third->mainContext()), listsOf(context));
    expectSameAsFullRead();
    EXPECT_EQ(context.fetchCount<Variable>(), static_cast<std::size_t>(rowCount(storePath(), "Variable")));
    expectSameAsFullRead();
}

// Counting and looking up rows in the file, without reading them, answers as a full read does: by
// the values held in memory (unsaved changes included) for rows read, by the file for the others,
// after other programs' commits to lists read and not read, including rows that link nowhere.
TEST_F(ModelContextTest, CountsAndLookUpsInTheFileAnswerAsAFullReadDoes) {
    seedWebApiDocs();
    using Key = Variable::Key;
    const auto countsOf = [](ModelContext& context) {
        std::map<std::string, std::size_t> counts;
        for (const auto& variable : context.fetchInMemory<Variable>()) ++counts[variable->projectID() + "|" + variable->value()];
        for (const auto& group : context.countUnread<Variable>({Key::projectID, Key::value}))
            counts[std::get<std::string>(group.values[0]) + "|" + std::get<std::string>(group.values[1])] += group.count;
        return counts;
    };
    const auto fullCountsOf = [](ModelContext& context) {
        std::map<std::string, std::size_t> counts;
        for (const auto& variable : context.fetch<Variable>()) ++counts[variable->projectID() + "|" + variable->value()];
        return counts;
    };
    const auto keysWhereValue = [](ModelContext& context, const std::string& value) {
        std::vector<std::string> keys;
        for (const auto& values : context.valuesWhere<Variable>(Key::value, value, {Key::key}))
            keys.push_back(std::get<std::string>(values[0]));
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const auto unlinkedKeys = [](ModelContext& context) {
        std::vector<std::string> keys;
        for (const auto& values : context.valuesWhere<Variable>(Key::project, std::monostate{}, {Key::key}))
            keys.push_back(std::get<std::string>(values[0]));
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    auto lazy = openReadingListsOnDemand();
    auto& context = lazy->mainContext();
    // Against another program's full read of the file: only while nothing here is unsaved.
    const auto expectSameAsFullRead = [&] {
        auto full = openStore();
        EXPECT_EQ(countsOf(context), fullCountsOf(full->mainContext()));
        EXPECT_EQ(context.fetchCount<Variable>(), full->mainContext().fetchCount<Variable>());
        EXPECT_EQ(keysWhereValue(context, "value 1"), keysWhereValue(full->mainContext(), "value 1"));
        EXPECT_EQ(unlinkedKeys(context), unlinkedKeys(full->mainContext()));
    };
    const auto rowsInMemory = [&] { return context.fetchInMemory<Variable>().size(); };

    EXPECT_EQ(context.fetchCount<Variable>(), 9u);
    EXPECT_EQ(keysWhereValue(context, "value 1"), (std::vector<std::string>{"KEY_1", "KEY_1", "KEY_1"}));
    EXPECT_EQ(rowsInMemory(), 0u) << "counted and looked up in the file";

    auto web = fetchOne<Project>(context, [](const Project& p) { return p.name() == "Web"; });
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->variables().size(), 4u);
    const auto before = context.unreadChangeCount();
    {
        auto other = rawConnection(storePath());
        other.execute("PRAGMA foreign_keys = ON");
        other.execute(R"(UPDATE "Variable" SET "value" = 'value 1' WHERE "key" = 'KEY_2')");
        other.execute(
            R"(DELETE FROM "Variable" WHERE "key" = 'KEY_0' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Docs'))");
        other.execute(
            R"(UPDATE "Variable" SET "project" = NULL WHERE "key" = 'KEY_1' AND "project" = (SELECT rowid FROM "Project" WHERE "name" = 'Api'))");
        other.execute(
            R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "order", "timestamp", "environmentIDs", "projectID", "project")
                         SELECT '0000000C-0000-4000-8000-00000000000C', 'FRESH', 'value 1', 0, 0, 0, '', "id", rowid FROM "Project" WHERE "name" = 'Api')");
    }
    EXPECT_TRUE(context.refreshIfChangedExternally());
    EXPECT_NE(context.unreadChangeCount(), before) << "rows not in memory changed";
    EXPECT_EQ(rowsInMemory(), 4u) << "only Web's list is read";
    expectSameAsFullRead();

    // Unsaved changes: the rows read answer with them, the others from the file, as the same context
    // answers once it has read every row.
    web->variables().front()->setValue("value 1");
    const auto counted = countsOf(context);
    const auto looked = keysWhereValue(context, "value 1");
    const auto count = context.fetchCount<Variable>();
    EXPECT_EQ(rowsInMemory(), 4u);
    EXPECT_EQ(counted, fullCountsOf(context));
    EXPECT_EQ(looked, keysWhereValue(context, "value 1"));
    EXPECT_EQ(count, context.fetchCount<Variable>());
}

// Counts read ahead on a connection of their own (while the program builds its first screen) answer as
// a full read does, whatever another program or this context commits between the start of that read
// and the count that takes it. The decisive case is a commit that lands after the read and is merged
// before the count: counts read before it, taken as they are, would miss it for good (the merge has
// come and gone).
TEST_F(ModelContextTest, CountsReadAheadAnswerAsAFullReadWhateverIsCommittedMeanwhile) {
    using Key = Variable::Key;
    const std::vector<std::size_t> byProject{Key::projectID};
    const auto countsOf = [&](ModelContext& context) {
        std::map<std::string, std::size_t> counts;
        for (const auto& variable : context.fetchInMemory<Variable>()) ++counts[variable->projectID()];
        for (const auto& group : context.countUnread<Variable>(byProject))
            counts[std::get<std::string>(group.values[0])] += group.count;
        return counts;
    };
    const auto fullCounts = [&] {
        auto full = openStore();
        std::map<std::string, std::size_t> counts;
        for (const auto& variable : full->mainContext().fetch<Variable>()) ++counts[variable->projectID()];
        return counts;
    };
    // The first row of Docs goes and Api gets one more: both ends of what a list's counts keep.
    const auto anotherProgramCommits = [&] {
        auto other = rawConnection(storePath());
        other.execute("PRAGMA foreign_keys = ON");
        other.execute(R"(DELETE FROM "Variable" WHERE rowid = (SELECT min(rowid) FROM "Variable" WHERE "project" =
                         (SELECT rowid FROM "Project" WHERE "name" = 'Docs')))");
        other.execute(
            R"(INSERT INTO "Variable" ("id", "key", "value", "isSecret", "order", "timestamp", "environmentIDs", "projectID", "project")
                         SELECT '0000000D-0000-4000-8000-00000000000D', 'LATE', 'v', 0, 0, 0, '', "id", rowid FROM "Project" WHERE "name" = 'Api')");
    };
    const auto waitForTheRead = [&](ModelContext& context) {
        ASSERT_TRUE(context.hasReadUnreadAhead<Variable>(byProject, std::chrono::seconds(10))) << "the read ahead did not end";
    };
    struct Case {
        const char* what;
        std::function<void(ModelContext&)> between; // after the read ahead starts, before the count
    };
    const std::vector<Case> cases{
        {"nothing", [](ModelContext&) {}},
        {"a commit after the read, merged",
         [&](ModelContext& context) {
             waitForTheRead(context);
             anotherProgramCommits();
             EXPECT_TRUE(context.refreshIfChangedExternally());
         }},
        {"a commit at any moment of the read, merged",
         [&](ModelContext& context) {
             anotherProgramCommits();
             EXPECT_TRUE(context.refreshIfChangedExternally());
         }},
        {"this context's own save after the read",
         [&](ModelContext& context) {
             waitForTheRead(context);
             auto web = fetchOne<Project>(context, [](const Project& p) { return p.name() == "Web"; });
             ASSERT_NE(web, nullptr);
             context.remove(web);
             context.save();
         }},
    };
    for (const auto& [what, between] : cases) {
        SCOPED_TRACE(what);
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove_all(entry.path());
        seedWebApiDocs();
        auto lazy = openReadingListsOnDemand();
        auto& context = lazy->mainContext();
        context.countUnreadAhead<Variable>(byProject);
        EXPECT_TRUE(context.isCountingUnreadAhead<Variable>(byProject));
        between(context);
        EXPECT_EQ(countsOf(context), fullCounts());
        EXPECT_FALSE(context.isCountingUnreadAhead<Variable>(byProject)) << "the count took the read";
        EXPECT_TRUE(context.fetchInMemory<Variable>().empty()) << "counted without reading a variable";
        anotherProgramCommits();
        EXPECT_TRUE(context.refreshIfChangedExternally());
        EXPECT_EQ(countsOf(context), fullCounts()) << "and they follow the next commit";
    }
}

TEST_F(ModelContextTest, AListLookedUpByKeyIsCountedOnce) {
    {
        auto writer = openStore();
        seedProject(writer->mainContext(), "Web", 4);
        seedProject(writer->mainContext(), "Api", 3);
        writer->mainContext().save();
    }
    auto lazy = openReadingListsOnDemand();
    auto& context = lazy->mainContext();
    auto api = fetchOne<Project>(context, [](const Project& p) { return p.name() == "Api"; });
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(context.fetchMembersWhereText<Variable>(*api, Project::Key::variables, Variable::Key::key, {"KEY_0"}).size(), 1u);
    ASSERT_EQ(context.fetchInMemory<Variable>().size(), 1u) << "the look-up read only the row with its key";

    std::map<std::string, std::size_t> byProject;
    for (const auto& variable : context.fetchInMemory<Variable>()) ++byProject[variable->projectID()];
    for (const auto& group : context.countUnread<Variable>({Variable::Key::projectID}))
        byProject[std::get<std::string>(group.values[0])] += group.count;
    EXPECT_EQ(byProject[api->id().uuidString()], 3u);
    EXPECT_EQ(context.fetchCount<Variable>(), 7u);
}
