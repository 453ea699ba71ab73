#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "Platform/Sqlite.hpp"

namespace tolvo::testing {

// A project with the three default environments and `count` variables of the first one,
// inserted into `context` (not saved).
struct SeededProject {
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<EnvironmentGroup>> groups; // by order
    std::vector<std::shared_ptr<Variable>> variables;      // by order
};

inline SeededProject seedProject(ModelContext& context, const std::string& name, int count) {
    SeededProject seeded;
    seeded.project = Project::create(name, "#8E8E93", "folder.fill");
    context.insert(seeded.project);
    EnvironmentGroup::createDefaults(seeded.project, &context);
    seeded.groups = seeded.project->groups();
    std::sort(seeded.groups.begin(), seeded.groups.end(), [](const auto& a, const auto& b) { return a->order() < b->order(); });
    for (int i = 0; i < count; ++i) {
        auto variable = Variable::create("KEY_" + std::to_string(i), "value " + std::to_string(i), false, std::nullopt, i,
                                         {seeded.groups[0]->id()}, seeded.project->id());
        variable->setProject(seeded.project);
        seeded.variables.push_back(variable);
    }
    return seeded;
}

// A plain second connection to a store file, for looking at rows or holding locks.
inline platform::SqliteDatabase rawConnection(const std::filesystem::path& path) {
    return platform::SqliteDatabase::open(path.string(), SQLITE_OPEN_READWRITE);
}

inline std::int64_t rowCount(const std::filesystem::path& path, const std::string& table) {
    auto db = rawConnection(path);
    return db.queryInt64("SELECT count(*) FROM " + platform::quoteSqlIdentifier(table));
}

} // namespace tolvo::testing
