/*
 * Exercises change observation on model records: withObservationTracking runs its first closure,
 * registers each property read made inside it, and calls the second closure once on the first
 * later write to a registered property, after which the observation is no longer active. The tests
 * cover one-shot firing, re-arming from inside the change callback, cancellation, link writes that
 * touch several properties, creation that registers nothing, records rebuilt from backing data,
 * and access by key name.
 */
#include <gtest/gtest.h>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Observation.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"

using namespace tolvo;

namespace {

std::shared_ptr<Project> makeProject() { return Project::create("Web", "#8E8E93", "folder.fill"); }

} // namespace

TEST(Observation, AReadRegistersAndTheFirstWriteOfThatPropertyFiresOnceEvenWhenEqual) {
    auto project = makeProject();
    int fired = 0;
    // The returned observation stays active until it fires or is cancelled.
    auto observation = withObservationTracking([&] { (void)project->name(); }, [&] { ++fired; });
    EXPECT_TRUE(observation.isActive());

    project->setIcon("star"); // not read inside the tracking
    EXPECT_EQ(fired, 0);
    // Notification does not compare old and new values, so writing the current name still fires.
    project->setName("Web"); // equal value still notifies
    EXPECT_EQ(fired, 1);
    project->setName("Other"); // the observation has ended
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(observation.isActive());
}

TEST(Observation, OnChangeRunsAfterTheWriteAndCanRearm) {
    auto variable = Variable::create("API_KEY", "1", false, std::nullopt, 0, {}, std::nullopt);
    std::vector<std::string> seen;
    std::function<void()> track = [&] {
        withObservationTracking([&] { (void)variable->value(); },
                                [&] {
                                    seen.push_back(variable->value());
                                    // Calling track again from inside the callback registers a
                                    // fresh read, so both writes are seen; seen receives the new
                                    // value, so the callback runs after the write is stored.
                                    track();
                                });
    };
    track();
    variable->setValue("2");
    variable->setValue("3");
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "3"}));
}

TEST(Observation, CancelledOrUntrackedReadsAreNotTold) {
    auto project = makeProject();
    (void)project->name(); // a read outside any tracking registers no one
    // hasObservers on the registrar reports whether any observation is still registered on this
    // record.
    EXPECT_FALSE(project->observationRegistrar().hasObservers());

    bool fired = false;
    auto observation = withObservationTracking([&] { (void)project->name(); }, [&] { fired = true; });
    observation.cancel();
    project->setName("x");
    EXPECT_FALSE(fired);
}

TEST(Observation, LinkWritesNotifyTheLinkAndBothLists) {
    auto first = makeProject();
    auto second = makeProject();
    auto variable = Variable::create("K", "v", false, std::nullopt, 0, {}, std::nullopt);
    variable->setProject(first);

    int firstList = 0, secondList = 0, link = 0;
    withObservationTracking([&] { (void)first->variables(); }, [&] { ++firstList; });
    withObservationTracking([&] { (void)second->variables(); }, [&] { ++secondList; });
    withObservationTracking([&] { (void)variable->project(); }, [&] { ++link; });
    // Moving the variable writes its project link and both projects' variable lists, so each of
    // the three one-shot observations fires exactly once.
    variable->setProject(second);
    EXPECT_EQ(firstList, 1);
    EXPECT_EQ(secondList, 1);
    EXPECT_EQ(link, 1);
}

TEST(Observation, CreationWritesTheDefaultsFirstAndTellsNoOne) {
    // The storage of a fresh record holds the declared defaults before any initializer assignment.
    const auto blank = Project::createBackingData();
    EXPECT_EQ(blank.name, "New Project");
    EXPECT_EQ(blank.colorHex, "#8E8E93");
    EXPECT_EQ(blank.icon, "folder.fill");
    EXPECT_FALSE(blank.id.isNil());

    // A creation inside a tracking registers nothing: its writes are not reads of anything.
    std::shared_ptr<EnvironmentGroup> group;
    bool fired = false;
    withObservationTracking([&] { group = EnvironmentGroup::create("qa", "sparkles", 4, false); }, [&] { fired = true; });
    // create writes properties but reads none, so the registrar stays empty and the later setName
    // tells no one.
    EXPECT_FALSE(group->observationRegistrar().hasObservers());
    group->setName("x");
    EXPECT_FALSE(fired);
    // What the initializer assigns wins over the default.
    EXPECT_EQ(group->icon(), "sparkles");
    EXPECT_EQ(group->order(), 4);
}

TEST(Observation, ARebuiltRecordShowsItsStoredValuesAndEmptyTransientFields) {
    auto original = Variable::create("DB_URL", "postgres://", false, std::string("n"), 3, {Uuid::random()}, Uuid::random());
    (void)original->environments();
    ASSERT_TRUE(original->cachedEnvironments().has_value());

    // persistentBackingData carries only stored fields; rebuild restores them exactly but leaves
    // the caches empty and the project link null.
    auto rebuilt = Variable::rebuild(original->persistentBackingData());
    EXPECT_EQ(rebuilt->id(), original->id());
    EXPECT_EQ(rebuilt->key(), "DB_URL");
    EXPECT_EQ(rebuilt->notes(), std::optional<std::string>("n"));
    EXPECT_EQ(rebuilt->order(), 3);
    EXPECT_EQ(rebuilt->timestamp(), original->timestamp());
    EXPECT_EQ(rebuilt->environmentIDs(), original->environmentIDs());
    EXPECT_FALSE(rebuilt->cachedEnvironments().has_value());
    EXPECT_FALSE(rebuilt->cachedEnvironmentIDs().has_value());
    EXPECT_EQ(rebuilt->project(), nullptr);
}

TEST(Observation, KeyPathAccessObservesAndChecksTheType) {
    auto project = makeProject();
    bool fired = false;
    withObservationTracking([&] { EXPECT_EQ(project->valueForKey("name"), PropertyValue(std::string("Web"))); },
                            [&] { fired = true; });
    project->setValueForKey("name", std::string("API"));
    EXPECT_TRUE(fired);
    EXPECT_EQ(project->name(), "API");
    // setValueForKey throws std::invalid_argument when the PropertyValue alternative does not
    // match the property's type, and valueForKey throws the same for a key such as groups that it
    // does not expose.
    EXPECT_THROW(project->setValueForKey("name", std::int64_t{1}), std::invalid_argument);
    EXPECT_THROW((void)project->valueForKey("groups"), std::invalid_argument);
}
