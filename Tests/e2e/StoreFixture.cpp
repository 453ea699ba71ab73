// Prepares and inspects the store of $HOME through the core library, for the end-to-end suite and
// the round-trip benchmark (run with the same environment as tolvo-mcp, so both see the same files).
//
//   TolvoStoreFixture prepare            JSON on stdin: {"projects": [{"name", "icon", "environments":
//                                        [{"name", "icon"}], "variables": [{"key", "value", "secret",
//                                        "notes", "environments": [names], "unchecked"}]}]}; each
//                                        project through createProject, each variable through
//                                        setVariable; a plain variable marked "unchecked" goes straight
//                                        into the store, as a program without the key rule stored it.
//   TolvoStoreFixture dump               JSON on stdout: every project with its environments and its
//                                        variables, each secret's value as the encrypted secrets file
//                                        holds it, and the entries of that file no variable owns.
//   TolvoStoreFixture populate P V       P projects "Project <n>" of V variables "KEY_<n>", all in
//                                        development, every second shared with production, every tenth
//                                        secret; saved at once, secrets in one write.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace {

using nlohmann::json;
using namespace tolvo;

const std::vector<DataStore::NewEnvironment> usualEnvironments{
    {"development", "hammer.fill"}, {"preview", "eye.fill"}, {"production", "shippingbox.fill"}};

void prepare(const json& description) {
    DataStore& store = DataStore::shared();
    for (const json& p : description.at("projects")) {
        std::vector<DataStore::NewEnvironment> environments = usualEnvironments;
        if (p.contains("environments")) {
            environments.clear();
            for (const json& e : p["environments"]) environments.push_back({e.at("name"), e.value("icon", "folder.fill")});
        }
        auto project = store.createProject(p.at("name"), p.value("icon", "folder.fill"), environments);
        for (const json& v : p.value("variables", json::array())) {
            std::vector<std::shared_ptr<EnvironmentGroup>> groups;
            for (const json& name : v.at("environments")) {
                auto group = store.getEnvironment(name.get<std::string>(), *project);
                if (!group) throw std::runtime_error("no environment " + name.get<std::string>());
                groups.push_back(group);
            }
            std::optional<std::string> notes;
            if (v.contains("notes") && v["notes"].is_string()) notes = v["notes"].get<std::string>();
            if (v.value("unchecked", false)) {
                std::set<Uuid> ids;
                for (const auto& group : groups) ids.insert(group->id());
                const auto order = static_cast<std::int64_t>(project->variables().size());
                Variable::create(v.at("key"), v.at("value"), false, notes, order, ids, project->id())->setProject(project);
                store.context().save();
                continue;
            }
            store.setVariable(v.at("key"), v.at("value"), v.value("secret", false), notes, groups, *project);
        }
    }
}

json dump() {
    DataStore& store = DataStore::shared();
    SecureStorage& secrets = SecureStorage::shared();
    std::set<Uuid> owned;
    json projects = json::array();
    for (const auto& project : store.listProjects()) {
        json environments = json::array();
        std::vector<std::shared_ptr<EnvironmentGroup>> ordered = store.listEnvironments(*project);
        for (const auto& e : ordered) environments.push_back({{"name", e->name()}, {"icon", e->icon()}, {"order", e->order()}});
        auto variables = project->variables();
        std::stable_sort(variables.begin(), variables.end(),
                         [](const auto& a, const auto& b) { return a->order() < b->order(); });
        json variableList = json::array();
        for (const auto& v : variables) {
            json names = json::array();
            for (const auto& e : ordered)
                if (v->appliesTo(e->id())) names.push_back(e->name());
            json entry = {{"key", v->key()},
                          {"value", v->value()},
                          {"isSecret", v->isSecret()},
                          {"notes", v->notes() ? json(*v->notes()) : json(nullptr)},
                          {"environments", names}};
            if (v->isSecret()) {
                owned.insert(v->id());
                try {
                    entry["secretInFile"] = secrets.retrieve(v->id());
                } catch (const SecureStorageError&) {
                    entry["secretInFile"] = nullptr;
                }
            }
            variableList.push_back(std::move(entry));
        }
        projects.push_back(
            {{"name", project->name()}, {"icon", project->icon()}, {"environments", environments}, {"variables", variableList}});
    }
    std::size_t unowned = 0;
    try {
        for (const Uuid& id : secrets.allSecretIds())
            if (!owned.contains(id)) ++unowned;
    } catch (const SecureStorageError&) {
        // No secrets file yet.
    }
    return {{"projects", projects}, {"unownedSecrets", unowned}};
}

void populate(int projectCount, int variablesPerProject) {
    DataStore& store = DataStore::shared();
    std::vector<std::pair<Uuid, std::string>> secrets;
    for (int p = 0; p < projectCount; ++p) {
        auto project = store.createProject("Project " + std::to_string(p), "folder.fill", usualEnvironments);
        const auto development = store.getEnvironment("development", *project);
        const auto production = store.getEnvironment("production", *project);
        for (int v = 0; v < variablesPerProject; ++v) {
            const bool secret = v % 10 == 0;
            std::set<Uuid> environments{development->id()};
            if (v % 2 == 1) environments.insert(production->id());
            const std::string value = "value-" + std::to_string(v) + "-0123456789abcdef";
            auto variable =
                Variable::create("KEY_" + std::to_string(v), secret ? std::string(Variable::securedPlaceholder) : value, secret,
                                 std::nullopt, v, environments, project->id());
            variable->setProject(project);
            if (secret) secrets.emplace_back(variable->id(), value);
        }
    }
    store.context().save();
    for (const auto& result : store.keychain().saveMany(secrets))
        if (!result.succeeded()) std::rethrow_exception(result.error);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "prepare") {
            prepare(json::parse(std::string(std::istreambuf_iterator<char>(std::cin), {})));
        } else if (args.size() == 1 && args[0] == "dump") {
            std::cout << dump().dump(2) << std::endl;
        } else if (args.size() == 3 && args[0] == "populate") {
            populate(std::stoi(args[1]), std::stoi(args[2]));
        } else {
            std::cerr << "usage: TolvoStoreFixture prepare < description.json | dump | populate <projects> <variables>\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "TolvoStoreFixture: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
