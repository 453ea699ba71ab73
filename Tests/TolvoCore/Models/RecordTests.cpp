/*
 * Covers the Project, EnvironmentGroup and Variable records: declared defaults, initializer
 * storage, secret handling, the default environments and icon suggestions, the comma-joined
 * environment set text with its cached parse, project id text, and two-way links kept consistent
 * at both ends. The helpers build variables in which only the environment set varies.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"

using namespace tolvo;

namespace {

// Lowercases byte by byte through std::tolower on unsigned char, which is enough to lower the hex
// digits of a uuid string.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every other argument is fixed: key "KEY", value "value", not secret, no notes, order 0 and no
// project id.
std::shared_ptr<Variable> variableFor(const std::set<Uuid>& environments) {
    return Variable::create("KEY", "value", false, std::nullopt, 0, environments, std::nullopt);
}

} // namespace

TEST(Records, NewRecordsCarryTheDeclaredDefaults) {
    // Rebuilding fresh backing data yields a record that shows the declared defaults and has empty
    // relations.
    auto project = Project::rebuild(Project::createBackingData());
    EXPECT_EQ(project->name(), "New Project");
    EXPECT_EQ(project->colorHex(), "#8E8E93");
    EXPECT_EQ(project->icon(), "folder.fill");
    EXPECT_TRUE(project->groups().empty());
    EXPECT_TRUE(project->variables().empty());

    auto group = EnvironmentGroup::rebuild(EnvironmentGroup::createBackingData());
    EXPECT_EQ(group->name(), "Development");
    EXPECT_EQ(group->icon(), "folder.fill");
    EXPECT_EQ(group->order(), 0);
    EXPECT_FALSE(group->isDefault());
    EXPECT_EQ(group->project(), nullptr);

    const auto variable = Variable::createBackingData();
    EXPECT_EQ(variable.key, "");
    EXPECT_EQ(variable.value, "");
    EXPECT_FALSE(variable.isSecret);
    EXPECT_FALSE(variable.notes.has_value());
    // An empty environment set and an absent project are stored as empty text, not as absent
    // values.
    EXPECT_EQ(variable.environmentIDs, "");
    EXPECT_EQ(variable.projectID, "");
}

TEST(Records, InitializersStoreTheirArgumentsUnchangedWithAFreshIdAndTime) {
    const auto before = currentDateTime();
    // Surrounding spaces and an empty name are kept as given; creation neither trims nor
    // validates.
    auto a = Project::create("  spaced  ", "#FF0000", "star");
    auto b = Project::create("", "#8E8E93", "folder.fill");
    const auto after = currentDateTime();
    EXPECT_EQ(a->name(), "  spaced  ");
    EXPECT_EQ(a->colorHex(), "#FF0000");
    EXPECT_EQ(b->name(), "");
    EXPECT_NE(a->id(), b->id());
    // The timestamp is taken during create, so it falls between the two currentDateTime readings.
    EXPECT_GE(a->timestamp(), before);
    EXPECT_LE(a->timestamp(), after);

    auto group = EnvironmentGroup::create("staging", "eye.fill", 7, true);
    EXPECT_EQ(group->name(), "staging");
    EXPECT_EQ(group->icon(), "eye.fill");
    EXPECT_EQ(group->order(), 7);
    EXPECT_TRUE(group->isDefault());
    EXPECT_EQ(group->project(), nullptr);
}

TEST(Records, ASecretVariableKeepsOnlyThePlaceholder) {
    auto secret = Variable::create("TOKEN", "s3cr3t", true, std::nullopt, 1, {}, std::nullopt);
    // A secret's value is swapped for the placeholder at creation, so the record never holds the
    // passed value.
    EXPECT_EQ(secret->value(), "[SECURED]");
    EXPECT_TRUE(secret->isSecret());
    auto plain = Variable::create("HOST", "localhost", false, std::string(""), 1, {}, std::nullopt);
    EXPECT_EQ(plain->value(), "localhost");
    // An empty notes string stays present rather than becoming nullopt.
    EXPECT_EQ(plain->notes(), std::optional<std::string>(""));
}

TEST(Records, CreateDefaultsGivesTheThreeDefaultEnvironmentsEachTime) {
    auto project = Project::create("Web", "#8E8E93", "folder.fill");
    EnvironmentGroup::createDefaults(project, nullptr);
    auto groups = project->groups();
    ASSERT_EQ(groups.size(), 3u);
    // The test does not rely on the order of groups(), so it sorts by order before comparing with
    // the expected triples.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a->order() < b->order(); });
    const std::tuple<std::string, std::string, std::int64_t> expected[] = {
        {"development", "hammer.fill", 0}, {"preview", "eye.fill", 1}, {"production", "shippingbox.fill", 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(groups[i]->name(), std::get<0>(expected[i]));
        EXPECT_EQ(groups[i]->icon(), std::get<1>(expected[i]));
        EXPECT_EQ(groups[i]->order(), std::get<2>(expected[i]));
        EXPECT_TRUE(groups[i]->isDefault());
        EXPECT_EQ(groups[i]->project(), project);
    }
    EnvironmentGroup::createDefaults(project, nullptr);
    // createDefaults does not check for existing groups, so a second call adds three more, giving
    // six.
    EXPECT_EQ(project->groups().size(), 6u);
}

TEST(Records, SuggestIconsFollowsTheFirstMatchingRule) {
    const std::array<std::string, 3> dev{"hammer.fill", "wrench.fill", "terminal.fill"};
    const std::array<std::string, 3> prod{"shippingbox.fill", "checkmark.seal.fill", "server.rack"};
    const std::array<std::string, 3> test{"testtube.2", "checkmark.circle.fill", "sparkles"};
    const std::array<std::string, 3> preview{"eye.fill", "binoculars.fill", "play.fill"};
    const std::array<std::string, 3> other{"folder.fill", "doc.fill", "tray.fill"};
    const std::pair<std::string, std::array<std::string, 3>> cases[] = {
        {"DEV", dev},       {"Development", dev}, {"device", dev}, {"production", prod},       {"Pre-Production", prod},
        {"qa-prod", prod},  {"Latest", test},     {"QA", test},    {"integration-test", test}, {"PREVIEW", preview},
        {"stage", preview}, {"Staging", other},   {"", other},     {"ÉTAPE", other},           {"DEVELOPMENT-prod", dev},
    };
    // The expectations require a case-insensitive substring match with the dev rule tried before
    // prod, and prod before test and preview: "device" takes dev, "DEVELOPMENT-prod" stops at dev,
    // "qa-prod" reaches prod before test, "Latest" matches test, "stage" takes preview while
    // "Staging" falls to the fallback, and a non-ASCII name matches nothing.
    for (const auto& [name, icons] : cases) EXPECT_EQ(EnvironmentGroup::suggestIcons(name), icons) << name;
    // Each default environment suggests its own icon first.
    for (const auto& entry : EnvironmentGroup::defaultEnvironments)
        EXPECT_EQ(EnvironmentGroup::suggestIcons(entry.name)[0], entry.icon);
}

// The ids are built so that their sorted text order differs from the order they are passed in, and
// two are parsed from lower case.
TEST(Records, TheEnvironmentSetIsSortedUpperCaseTextJoinedWithCommas) {
    const auto a = *Uuid::parse("0a000000-0000-4000-8000-000000000001");
    const auto b = *Uuid::parse("b0000000-0000-4000-8000-000000000002");
    const auto c = *Uuid::parse("10000000-0000-4000-8000-000000000003");
    const std::string expected =
        "0A000000-0000-4000-8000-000000000001,10000000-0000-4000-8000-000000000003,B0000000-0000-4000-8000-000000000002";
    // The expected text lists each id in upper case, sorted and joined by commas with none
    // trailing, whatever the input order; one id has no comma and an empty set gives empty text.
    EXPECT_EQ(variableFor({b, c, a})->environmentIDs(), expected);
    EXPECT_EQ(variableFor({a, b, c})->environmentIDs(), expected);
    EXPECT_EQ(variableFor({a})->environmentIDs(), "0A000000-0000-4000-8000-000000000001");
    EXPECT_EQ(variableFor({})->environmentIDs(), "");

    auto shared = variableFor({a, b, c});
    // isShared is true for several entries and false for one; the later test shows that a comma
    // alone already counts.
    EXPECT_TRUE(shared->isShared());
    EXPECT_FALSE(variableFor({a})->isShared());
    EXPECT_TRUE(shared->appliesTo(b));
    EXPECT_FALSE(shared->appliesTo(Uuid::random()));
    EXPECT_EQ(shared->environments(), (std::set<Uuid>{a, b, c}));
    for (const auto& id : {a, b, c}) EXPECT_FALSE(variableFor({})->appliesTo(id));
}

TEST(Records, SetEnvironmentsWithAnEmptySetChangesNothing) {
    const auto env = Uuid::random();
    auto with = variableFor({env});
    // An empty set is a no-op: the existing text is kept, not cleared.
    with->setEnvironments({});
    EXPECT_EQ(with->environmentIDs(), env.uuidString());
    auto without = variableFor({});
    without->setEnvironments({});
    EXPECT_EQ(without->environmentIDs(), "");

    // A non-empty set is written and kept as the parse of the new text.
    const auto other = Uuid::random();
    with->setEnvironments({other, env});
    // The stored text equals the encoding of the same set given in another order, and the cached
    // text is updated to match, so environments() returns the new parse.
    EXPECT_EQ(with->environmentIDs(), Variable::encodeEnvironmentSet({env, other}));
    EXPECT_EQ(with->cachedEnvironmentIDs(), std::optional<std::string>(with->environmentIDs()));
    EXPECT_EQ(with->environments(), (std::set<Uuid>{env, other}));
}

TEST(Records, TheParseAcceptsEitherCaseButAppliesToNeedsUpperCase) {
    const auto env = Uuid::random();
    auto variable = variableFor({});
    variable->setEnvironmentIDs(lowercase(env.uuidString()));
    EXPECT_EQ(variable->environments(), std::set<Uuid>{env});
    // appliesTo compares against the upper-case text, so a lower-case entry is parsed into
    // environments() but does not apply.
    EXPECT_FALSE(variable->appliesTo(env));

    // Empty parts and parts that are no identifier are skipped; the "," still makes it shared.
    variable->setEnvironmentIDs(",," + env.uuidString() + ",not-a-uuid,");
    EXPECT_EQ(variable->environments(), std::set<Uuid>{env});
    EXPECT_TRUE(variable->isShared());

    // A direct write of the text replaces the earlier parse.
    const auto next = Uuid::random();
    // Writing the text directly drops the earlier cached parse, so environments() shows only the
    // new id.
    variable->setEnvironmentIDs(next.uuidString());
    EXPECT_EQ(variable->environments(), std::set<Uuid>{next});
}

TEST(Records, ProjectIdTextAndItsParse) {
    const auto project = Uuid::random();
    auto with = Variable::create("K", "v", false, std::nullopt, 0, {}, project);
    EXPECT_EQ(with->projectID(), project.uuidString());
    EXPECT_EQ(with->projectUUID(), project);

    auto without = variableFor({});
    EXPECT_EQ(without->projectID(), "");
    EXPECT_FALSE(without->projectUUID().has_value());
    // Text that does not parse is still stored, but projectUUID then yields nullopt.
    without->setProjectID(std::string("garbage"));
    EXPECT_FALSE(without->projectUUID().has_value());
    // The Uuid overload writes the canonical upper-case text, whatever case the id was parsed
    // from.
    without->setProjectID(*Uuid::parse(lowercase(project.uuidString())));
    EXPECT_EQ(without->projectID(), project.uuidString());
    EXPECT_EQ(without->project(), nullptr); // the text does not make a link
}

TEST(Records, VariablesForAnEnvironmentMatchTheExactUpperCaseText) {
    auto project = Project::create("Web", "#8E8E93", "folder.fill");
    const auto dev = Uuid::random(), prod = Uuid::random(), other = Uuid::random();
    EXPECT_TRUE(project->variables(dev).empty());

    auto both = variableFor({dev, prod});
    auto onlyProd = variableFor({prod});
    auto lower = variableFor({});
    lower->setEnvironmentIDs(lowercase(dev.uuidString()));
    for (auto& v : {both, onlyProd, lower}) v->setProject(project);

    // variables(id) matches the exact upper-case text, so the lower-case variable is left out even
    // though its set parses to dev.
    EXPECT_EQ(project->variables(dev), std::vector<std::shared_ptr<Variable>>{both});
    const auto inProd = project->variables(prod);
    EXPECT_EQ(inProd.size(), 2u);
    EXPECT_TRUE(project->variables(other).empty());
}

TEST(Records, LinksKeepBothEndsInStepWithSetSemantics) {
    auto first = Project::create("A", "#8E8E93", "folder.fill");
    auto second = Project::create("B", "#8E8E93", "folder.fill");
    auto variable = variableFor({});
    variable->setProject(first);
    // Setting the same project twice leaves a single entry in that project's list.
    variable->setProject(first);
    EXPECT_EQ(first->variables().size(), 1u);

    // The list behaves as a set, so a duplicate in the assignment is kept only once.
    first->setVariables({variable, variable});
    EXPECT_EQ(first->variables().size(), 1u);

    // Assigning the variable to second's list removes it from first and points its link at second.
    second->setVariables({variable});
    EXPECT_TRUE(first->variables().empty());
    EXPECT_EQ(variable->project(), second);

    // Emptying the list clears the link of each variable removed from it.
    second->setVariables({});
    EXPECT_EQ(variable->project(), nullptr);

    // Two environments of one project may share a name and an order.
    auto g1 = EnvironmentGroup::create("dev", "hammer.fill", 0, false);
    auto g2 = EnvironmentGroup::create("dev", "hammer.fill", 0, false);
    first->setGroups({g1, g2});
    EXPECT_EQ(first->groups().size(), 2u);
}
