// Prepares and reads the store of an end-to-end test through the core library, over the same files
// tolvo-mcp opens for the same HOME:
//   ExchangeStoreSeeder seed < spec.json   creates what the spec lists
//   ExchangeStoreSeeder dump               prints every project with its environments and variables
// The spec: {"projects": [{"name", "environments": [names], "variables": [{"key", "value",
// "secret", "environments": [names]}]}]}. The dump gives each variable's record value and, for a
// secret, the value the secret service holds.
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "Services/DataStore.hpp"

namespace {

using nlohmann::json;
using tolvo::DataStore;

void seed(const json& spec) {
    DataStore& store = DataStore::shared();
    for (const json& projectSpec : spec.at("projects")) {
        std::vector<DataStore::NewEnvironment> environments;
        for (const json& name : projectSpec.at("environments")) environments.push_back({name.get<std::string>(), "folder"});
        auto project = store.createProject(projectSpec.at("name").get<std::string>(), "folder.fill", environments);
        for (const json& variable : projectSpec.value("variables", json::array())) {
            std::vector<std::shared_ptr<tolvo::EnvironmentGroup>> groups;
            for (const json& name : variable.at("environments")) {
                auto group = store.getEnvironment(name.get<std::string>(), *project);
                if (!group) throw std::runtime_error("no environment " + name.get<std::string>());
                groups.push_back(group);
            }
            store.setVariable(variable.at("key").get<std::string>(), variable.at("value").get<std::string>(),
                              variable.value("secret", false), std::nullopt, groups, *project);
        }
    }
}

json dump() {
    DataStore& store = DataStore::shared();
    json projects = json::array();
    for (const auto& project : store.listProjects()) {
        json environments = json::object();
        for (const auto& environment : store.listEnvironments(*project)) {
            json variables = json::array();
            for (const auto& variable : store.listVariables(*environment, *project)) {
                json entry = {{"key", variable->key()}, {"value", variable->value()}, {"secret", variable->isSecret()}};
                if (variable->isSecret()) {
                    try {
                        entry["stored"] = store.keychain().retrieve(variable->id());
                    } catch (const std::exception&) {
                        entry["stored"] = nullptr;
                    }
                }
                variables.push_back(std::move(entry));
            }
            environments[environment->name()] = std::move(variables);
        }
        projects.push_back({{"name", project->name()}, {"environments", std::move(environments)}});
    }
    return {{"projects", std::move(projects)}};
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "seed") {
            seed(json::parse(std::string(std::istreambuf_iterator<char>(std::cin), {})));
            return EXIT_SUCCESS;
        }
        if (command == "dump") {
            std::cout << dump().dump() << std::endl;
            return EXIT_SUCCESS;
        }
    } catch (const std::exception& error) {
        std::cerr << "ExchangeStoreSeeder: " << error.what() << std::endl;
        return EXIT_FAILURE;
    }
    std::cerr << "usage: ExchangeStoreSeeder seed < spec.json | ExchangeStoreSeeder dump" << std::endl;
    return 2;
}
