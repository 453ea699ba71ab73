/*
 * Builds a throwaway world for DataStore tests: a temporary folder, an in-memory keyring, a
 * secrets file in that folder, a KeychainService over both, and a DataStore backed by a file under
 * the folder. Helpers create projects with three environments, set variables by environment name,
 * and look up a secret in the keyring or the file. describeStoreAndSecrets turns everything the
 * file and both secret stores hold into sorted text, so two states can be compared as plain
 * strings.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "TemporaryFolder.hpp"

namespace tolvo::testing {

// A store file, an in-memory keyring and a secrets file in a temporary folder, with the store over them.
struct DataStoreWorld {
    // The same service name KeychainService uses, so lookups through the keyring find the entries
    // the store wrote.
    static constexpr std::string_view service = KeychainService::serviceName;

    // Members are built in declaration order: storage and storePath read folder, keychain needs
    // keyring and storage, and store needs keychain, so moving a line above what it uses would
    // read an unbuilt member.
    TemporaryFolder folder;
    platform::MemoryKeyring keyring;
    SecureStorage storage{folder.path()};
    KeychainService keychain{keyring, storage};
    // The store file sits in a "store" subfolder, apart from the secrets file that SecureStorage
    // keeps directly in the folder.
    std::filesystem::path storePath = folder.path() / "store" / "default.store";
    DataStore store{ModelConfiguration::file(storePath), keychain};

    // A project with the three usual environments.
    std::shared_ptr<Project> project(const std::string& name) {
        return store.createProject(name, "folder.fill",
                                   {{"development", "hammer.fill"}, {"preview", "eye.fill"}, {"production", "shippingbox.fill"}});
    }
    std::shared_ptr<EnvironmentGroup> env(const std::shared_ptr<Project>& project, const std::string& name) {
        return store.getEnvironment(name, *project);
    }
    // Environment names are resolved in the order given and passed on in that order, since which
    // existing variable a set updates depends on the first listed environment it applies to.
    std::shared_ptr<Variable> set(const std::shared_ptr<Project>& project, const std::string& key, const std::string& value,
                                  const std::vector<std::string>& environments, bool isSecret = false,
                                  std::optional<std::string> notes = std::nullopt) {
        std::vector<std::shared_ptr<EnvironmentGroup>> groups;
        for (const auto& name : environments) groups.push_back(env(project, name));
        return store.setVariable(key, value, isSecret, std::move(notes), groups, *project);
    }

    // Asks the keyring directly under the store's service and the id's string form; nullopt means
    // the keyring holds no entry.
    std::optional<std::string> inKeyring(const Uuid& id) const { return keyring.secret(service, id.uuidString()); }
    // Read by a separate instance, so the answer comes from the file and not from a cache.
    std::optional<std::string> inFile(const Uuid& id) const {
        SecureStorage reader(folder.path());
        try {
            // Any SecureStorageError is read as no secret, so tests can compare the result with
            // std::nullopt.
            return reader.retrieve(id);
        } catch (const SecureStorageError&) {
            return std::nullopt;
        }
    }
};

// Everything a store file and the secrets hold, as text, read through fresh instances. Projects
// named "Unrelated" (and what belongs to them) are left out.
inline std::string describeStoreAndSecrets(DataStoreWorld& world) {
    // A fresh container over the same file, so rows come from disk and not from the world's
    // context.
    ModelContainer container(ModelConfiguration::file(world.storePath));
    auto& context = container.mainContext();
    std::vector<std::string> lines;
    std::set<Uuid> ids;
    // A variable with no linked project is kept, because a null project is not skipped.
    auto skipped = [](const std::shared_ptr<Project>& project) { return project && project->name() == "Unrelated"; };
    for (const auto& p : context.fetch<Project>())
        if (!skipped(p)) lines.push_back("P " + p->id().uuidString() + " " + p->name() + " " + p->icon());
    for (const auto& g : context.fetch<EnvironmentGroup>())
        if (!skipped(g->project()))
            lines.push_back("E " + g->id().uuidString() + " " + g->name() + " " + std::to_string(g->order()) + " " +
                            (g->project() ? g->project()->id().uuidString() : "-"));
    for (const auto& v : context.fetch<Variable>()) {
        if (skipped(v->project())) continue;
        ids.insert(v->id());
        lines.push_back("V " + v->id().uuidString() + " " + v->key() + "=" + v->value() +
                        " secret=" + std::to_string(v->isSecret()) + " notes=" + v->notes().value_or("<none>") +
                        " order=" + std::to_string(v->order()) + " envs=" + v->environmentIDs() + " project=" + v->projectID() +
                        " linked=" + (v->project() ? v->project()->id().uuidString() : "-"));
    }
    // Reading the secrets through a new instance; if listing fails, for example because there is
    // no file yet, the list stays empty and no F lines appear.
    SecureStorage reader(world.folder.path());
    std::vector<Uuid> fileIds;
    try {
        fileIds = reader.allSecretIds();
    } catch (...) {}
    // File ids join the record ids, so a keyring entry whose id appears only in the file is still
    // listed.
    ids.insert(fileIds.begin(), fileIds.end());
    for (const auto& id : fileIds) lines.push_back("F " + id.uuidString() + " " + world.inFile(id).value_or("<none>"));
    // Only ids known from records or the file are looked up; the item count line below reveals any
    // keyring entry outside them.
    for (const auto& id : ids)
        if (auto secret = world.inKeyring(id)) lines.push_back("K " + id.uuidString() + " " + *secret);
    lines.push_back("keyring items " + std::to_string(world.keyring.itemCount()));
    // Sorting makes the text independent of fetch order, so equal states give equal strings.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

} // namespace tolvo::testing
