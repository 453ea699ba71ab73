/*
 * Checks VariableIndex against a plain walk over a project's variables. walkFind returns the first
 * variable in the project's list whose key matches after NFC normalization and that applies to the
 * environment. walkSorted returns the environment's variables, stable-sorted by order. The first
 * test drives one context through a long seeded random run of edits, saves, rollbacks and merges
 * from a second container on the same file, comparing both answers after every step. The second
 * test cycles through more projects than the index keeps, so some lookups reach a kept index that
 * must catch up and others make one again.
 */
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/VariableIndex.hpp"

using namespace tolvo;
using tolvo::testing::seedProject;

namespace {

// The same function is handed to the index at construction, so both sides compare keys alike; NFC
// does not fold case, so "key_1" and "KEY_1" stay distinct keys.
std::string comparable(std::string_view key) { return text::nfc(key); }

// What a walk over the project's list answers.
std::shared_ptr<Variable> walkFind(const Project& project, const std::string& key, const Uuid& environment) {
    // Returns the first match in list order, so the index must pick the same one when several
    // variables share a key, as happens when random inserts reuse keys.
    for (const auto& variable : project.variables())
        if (comparable(variable->key()) == comparable(key) && variable->appliesTo(environment)) return variable;
    return nullptr;
}

std::vector<std::shared_ptr<Variable>> walkSorted(const Project& project, const Uuid& environment) {
    auto variables = project.variables(environment);
    // stable_sort keeps the list's order among equal orders; with orders drawn from 0 to 4, ties
    // are common and the index must break them the same way.
    std::stable_sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) { return a->order() < b->order(); });
    return variables;
}

// Callers pass only non-empty lists: for size 0 the upper bound would wrap to the largest size_t.
template <typename Pick>
auto pickFrom(const Pick& items, std::mt19937& random) -> decltype(items.front()) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

} // namespace

// The index answers what a walk over the project answers, through every kind of change a context
// sees: edits of keys (canonically equivalent spellings included), orders and environments, inserts,
// deletes, saves, rollbacks, moves between projects, and another program's commits merged in.
TEST(VariableIndex, AnswersAsAWalkOverTheProjectThroughEveryKindOfChange) {
    tolvo::testing::TemporaryFolder folder;
    const auto path = folder.path() / "default.store";
    ModelContainer container(ModelConfiguration::file(path));
    ModelContainer elsewhere(ModelConfiguration::file(path));
    auto& context = container.mainContext();
    auto& other = elsewhere.mainContext();
    auto web = seedProject(context, "Web", 6);
    auto api = seedProject(context, "Api", 3);
    context.save();

    // The two escaped entries are byte spellings that only comparable can bring together;
    // lowercase key_1 checks that a difference normalization leaves alone still keeps keys apart.
    const std::vector<std::string> keys = {"KEY_0", "KEY_1", "KEY_2", "\xC3\x84PI", "A\xCC\x88PI", "key_1"};
    const std::vector<Uuid> environments = {web.groups[0]->id(), web.groups[1]->id(), api.groups[0]->id()};
    VariableIndex index(context, comparable);
    // A fixed seed makes every run take the same steps, so the step number that SCOPED_TRACE
    // reports on a failure reproduces it.
    std::mt19937 random(25);
    std::shared_ptr<Project> asked = web.project;

    for (int step = 0; step < 700; ++step) {
        auto variables = context.fetch<Variable>();
        // Values 0 to 9 pick one edit each; 10 and 11 both reach the other-program branch, where
        // 10 edits or deletes one of its rows and 11 adds one.
        const int operation = std::uniform_int_distribution<int>(0, 11)(random);
        SCOPED_TRACE("step " + std::to_string(step) + ", operation " + std::to_string(operation));
        std::set<Uuid> someEnvironments{pickFrom(environments, random)};
        if (random() % 2) someEnvironments.insert(pickFrom(environments, random));
        // When the context holds no variables this inserts instead, so the branches below never
        // pick from an empty list.
        if (operation == 0 || variables.empty()) {
            // Two draws in three go to Web, so most keys collect in one project and duplicates are
            // frequent there.
            auto project = random() % 3 ? web.project : api.project;
            auto variable = Variable::create(pickFrom(keys, random), "v", false, std::nullopt,
                                             static_cast<std::int64_t>(random() % 5), someEnvironments, project->id());
            variable->setProject(project);
        } else if (operation == 1) {
            pickFrom(variables, random)->setKey(pickFrom(keys, random));
        } else if (operation == 2) {
            pickFrom(variables, random)->setOrder(static_cast<std::int64_t>(random() % 5));
        } else if (operation == 3) {
            pickFrom(variables, random)->setEnvironments(someEnvironments);
        } else if (operation == 4) {
            context.remove(pickFrom(variables, random));
        } else if (operation == 5) {
            pickFrom(variables, random)->setProject(random() % 2 ? web.project : api.project);
        } else if (operation == 6) {
            pickFrom(variables, random)->setValue("edited");
        } else if (operation == 7) {
            context.save();
        } else if (operation == 8) {
            context.rollback();
        } else if (operation == 9) {
            asked = asked == web.project ? api.project : web.project;
        } else {
            // Another program: edits or deletes one of its rows, or adds one, then this context merges.
            context.save();
            other.refreshIfChangedExternally();
            auto theirs = other.fetch<Variable>();
            auto projects = other.fetch<Project>();
            if (operation == 10 && !theirs.empty()) {
                auto variable = pickFrom(theirs, random);
                // One time in three deletes the row; otherwise renames it to another key from the
                // list.
                if (random() % 3 == 0)
                    other.remove(variable);
                else
                    variable->setKey(pickFrom(keys, random));
            } else if (!projects.empty()) {
                auto project = pickFrom(projects, random);
                auto variable =
                    Variable::create(pickFrom(keys, random), "theirs", false, std::nullopt, 1, someEnvironments, project->id());
                variable->setProject(project);
            }
            other.save();
            context.refreshIfChangedExternally();
        }

        // Checks the project last asked about and, one step in four, Web as well, so the index is
        // also queried about a project it was not last asked for.
        for (const auto& project : {asked, random() % 4 == 0 ? web.project : asked}) {
            for (const auto& environment : environments) {
                for (const auto& key : keys)
                    ASSERT_EQ(index.find(*project, key, [&](const Variable& v) { return v.appliesTo(environment); }),
                              walkFind(*project, key, environment))
                        << key;
                ASSERT_EQ(index.sortedByOrder(*project, [&](const Variable& v) { return v.appliesTo(environment); }),
                          walkSorted(*project, environment));
            }
        }
    }
}

// A caller going round more projects than the index keeps, with changes in each between its visits:
// every answer is still the walk's, whether the project's index was kept and caught up or made again.
TEST(VariableIndex, ProjectsAskedInTurnKeepAnsweringAsAWalk) {
    tolvo::testing::TemporaryFolder folder;
    ModelContainer container(ModelConfiguration::file(folder.path() / "default.store"));
    auto& context = container.mainContext();
    std::vector<tolvo::testing::SeededProject> projects;
    // Two more projects than projectsKept mean each full round pushes earlier projects out before
    // they are asked about again.
    for (std::size_t p = 0; p < VariableIndex::projectsKept + 2; ++p)
        projects.push_back(seedProject(context, "P" + std::to_string(p), 5));
    context.save();
    VariableIndex index(context, comparable);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t p = 0; p < projects.size(); ++p) {
            SCOPED_TRACE("round " + std::to_string(round) + ", project " + std::to_string(p));
            auto& seeded = projects[p];
            // Changes made while another project was asked about last.
            seeded.variables[static_cast<std::size_t>(round)]->setKey("RENAMED_" + std::to_string(round));
            auto added =
                Variable::create("KEY_1", "again", false, std::nullopt, 9, {seeded.groups[0]->id()}, seeded.project->id());
            added->setProject(seeded.project);
            // The last round also deletes the fifth seeded variable, so a removal between visits
            // is covered too.
            if (round == 2) context.remove(seeded.variables[4]);
            context.save();
            const Uuid environment = seeded.groups[0]->id();
            for (const std::string key : {"KEY_0", "KEY_1", "KEY_4", "RENAMED_0", "RENAMED_1", "RENAMED_2"})
                ASSERT_EQ(index.find(*seeded.project, key, [&](const Variable& v) { return v.appliesTo(environment); }),
                          walkFind(*seeded.project, key, environment))
                    << key;
            ASSERT_EQ(index.sortedByOrder(*seeded.project, [&](const Variable& v) { return v.appliesTo(environment); }),
                      walkSorted(*seeded.project, environment));
        }
    }
}
