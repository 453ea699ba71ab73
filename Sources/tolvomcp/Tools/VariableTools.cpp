/*
 * Implements the variable tools, which list, read, set and delete variables in one environment of
 * one project. Each call resolves the project and then the environment through locate, which
 * carries either both or the failure reply. Secret values are read from the store's keychain only
 * when they are shown. A listing masks them unless include_secrets is set, get_variable always
 * reveals them, and set_variable never echoes one. A secret that cannot be read shows a marker
 * instead of failing the whole reply.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"
#include "tolvomcp/ToolMessages.hpp"
#include "tolvomcp/Tools/ToolText.hpp"

namespace tolvo::server {

namespace {

// The variable tools' own texts. Project, environment, key and filter are echoed as passed; the
// markers are shown in replies only and never stored.
namespace texts {

// Shown instead of a secret's value when it was not asked for, or after setting a secret.
constexpr std::string_view maskedSecret = "[SECRET]";
// Shown when the keychain could not return a secret's value.
constexpr std::string_view unreadableSecret = "[ERROR]";
constexpr std::string_view secretMark = "secret";
constexpr std::string_view sharedMark = "shared";
constexpr std::string_view secretSetSuffix = " (secret)";

// The place named in replies: project "app" and environment "dev" give "app/dev".
std::string place(const std::string& project, const std::string& environment) { return project + "/" + environment; }

std::string noVariables(const std::string& project, const std::string& environment) {
    return "No variables in '" + place(project, environment) + "'.";
}

std::string noMatch(const std::string& filter, const std::string& project, const std::string& environment) {
    return "No variables matching '" + filter + "' in '" + place(project, environment) + "'.";
}

std::string variablesHeader(const std::string& project, const std::string& environment, std::size_t count) {
    return "Variables in '" + place(project, environment) + "' (" + std::to_string(count) + "):";
}

// A listing's line of one variable, and the line of its notes under it.
void appendVariableLine(std::string& out, std::string_view key, std::string_view shown, bool isSecret, bool isShared) {
    // With both flags the line reads "  K=v [secret, shared]", with one flag only that word, and
    // with neither no brackets at all.
    out.append("  ").append(key).append("=").append(shown);
    if (isSecret || isShared) {
        out += " [";
        if (isSecret) out += secretMark;
        if (isSecret && isShared) out += ", ";
        if (isShared) out += sharedMark;
        out += "]";
    }
}

// Notes sit on their own line, indented deeper than the variable line above them.
void appendNotesLine(std::string& out, std::string_view notes) { out.append("    # ").append(notes); }

std::string yesNo(bool value) { return value ? "yes" : "no"; }

std::string set(const std::string& key, const std::string& shown, const std::string& project, const std::string& environment) {
    return "Set " + key + "=" + shown + " in '" + place(project, environment) + "'";
}

std::string deleted(const std::string& key, const std::string& project, const std::string& environment) {
    return "Deleted '" + key + "' from '" + place(project, environment) + "'";
}

} // namespace texts

// The project and the environment a variable tool works in, or the failure that ends the call.
struct Location {
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> environment;
    // Set when a look-up failed. environment is then null, and project is null as well when the
    // project itself was missing.
    std::optional<ToolResult> failure;
};

// The project is looked up first, and the environment only when the project exists, so a missing
// project is reported before a missing environment.
Location locate(DataStore& store, const std::string& projectName, const std::string& environmentName) {
    Location location;
    location.project = store.getProject(projectName);
    if (!location.project) {
        location.failure = ToolResult::failure(messages::projectNotFound(projectName));
        return location;
    }
    location.environment = store.getEnvironment(environmentName, *location.project);
    if (!location.environment)
        location.failure = ToolResult::failure(messages::environmentNotFound(environmentName, projectName));
    return location;
}

// A secret's value for a caller who asked for it; one that cannot be read is shown as a marker and
// the reply goes on.
std::string revealedSecret(DataStore& store, const Uuid& id) {
    // Any exception from the keychain, of whatever type, turns into the marker.
    try {
        return store.keychain().retrieve(id);
    } catch (...) {
        return std::string(texts::unreadableSecret);
    }
}

} // namespace

ToolResult tools::listVariables(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string environmentName = requireString(arguments, "environment");
    const std::optional<std::string> filter = optionalString(arguments, "filter");
    const bool includeSecrets = readFlag(arguments, "include_secrets");

    const Location location = locate(store, projectName, environmentName);
    if (location.failure) return *location.failure;

    std::string reply;
    // The listing is built inside the store's visitor; pointers into all are taken and used only
    // within this callback.
    store.visitVariableSummaries(*location.environment, *location.project, [&](const auto& all) {
        std::vector<const DataStore::VariableSummaryView*> variables;
        variables.reserve(all.size());
        // The filter is a case-insensitive substring of the key: "url" matches API_URL. An empty
        // filter string matches every key, the same as no filter.
        const std::string wanted = filter ? text::lowercased(*filter) : std::string();
        for (const auto& variable : all)
            if (wanted.empty() || text::lowercased(variable.key).find(wanted) != std::string::npos)
                variables.push_back(&variable);
        // The wording depends on whether a filter was passed, not on whether it was empty.
        if (variables.empty()) {
            reply =
                filter ? texts::noMatch(*filter, projectName, environmentName) : texts::noVariables(projectName, environmentName);
            return;
        }
        // One line each, written into the reply as it grows: a listing can run to many thousand.
        reply = texts::variablesHeader(projectName, environmentName, variables.size());
        std::size_t size = reply.size();
        // The 24 is a per-line allowance for the separators, marks and line feed. Notes are not
        // counted, so the string may still grow past the reserve.
        for (const auto* variable : variables) size += variable->key.size() + variable->value.size() + 24;
        reply.reserve(size);
        // shown may view this string, so it lives outside the loop until the line is appended; it
        // is reused for each revealed secret.
        std::string revealed;
        for (const auto* variable : variables) {
            std::string_view shown = texts::maskedSecret;
            if (!variable->isSecret) {
                shown = variable->value;
            } else if (includeSecrets) {
                revealed = revealedSecret(store, variable->id);
                shown = revealed;
            }
            // The line feed goes before each line, so the reply never ends with one.
            reply += '\n';
            texts::appendVariableLine(reply, variable->key, shown, variable->isSecret, variable->isShared);
            if (variable->notes && !variable->notes->empty()) {
                reply += '\n';
                texts::appendNotesLine(reply, *variable->notes);
            }
        }
    });
    return ToolResult::success(std::move(reply));
}

ToolResult tools::getVariable(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string environmentName = requireString(arguments, "environment");
    const std::string key = requireString(arguments, "key");

    const Location location = locate(store, projectName, environmentName);
    if (location.failure) return *location.failure;

    const auto variable = store.getVariable(key, *location.environment, *location.project);
    if (!variable) return ToolResult::failure(messages::variableNotFound(key, projectName, environmentName));

    // get_variable reveals a secret without any flag; an unreadable one shows the marker.
    const std::string value = variable->isSecret() ? revealedSecret(store, variable->id()) : variable->value();
    std::vector<std::string> lines{
        variable->key() + "=" + value,
        "Secret: " + texts::yesNo(variable->isSecret()),
        "Shared: " + texts::yesNo(variable->isShared()),
    };
    const auto& notes = variable->notes();
    // Notes that are missing or empty are left out of the reply.
    if (notes && !notes->empty()) lines.push_back("Notes: " + *notes);
    return ToolResult::success(joinLines(lines));
}

ToolResult tools::setVariable(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string environmentName = requireString(arguments, "environment");
    std::string key = requireString(arguments, "key");
    std::string value = requireString(arguments, "value");
    const bool isSecret = readFlag(arguments, "secret");
    std::optional<std::string> notes = optionalString(arguments, "notes");

    // A key that would split the exported files or read as another one is refused before anything
    // is looked up.
    if (const auto fault = keyFault(key)) return ToolResult::failure(InvalidKeyError(key, *fault).what());

    const Location location = locate(store, projectName, environmentName);
    if (location.failure) return *location.failure;

    // The store keeps an existing secret secret even when this call did not ask for it, so the reply
    // follows how the value was stored, never echoing a secret.
    const std::string shownKey = key;
    std::string shown = value;
    const auto variable = store.setVariable(std::move(key), std::move(value), isSecret, std::move(notes), {location.environment},
                                            *location.project);
    // The reply follows the stored variable's flag, not the secret argument, so the value is
    // masked whenever the stored variable is secret.
    if (variable->isSecret()) shown = std::string(texts::maskedSecret) + std::string(texts::secretSetSuffix);
    return ToolResult::success(texts::set(shownKey, shown, projectName, environmentName));
}

ToolResult tools::deleteVariable(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string environmentName = requireString(arguments, "environment");
    const std::string key = requireString(arguments, "key");

    const Location location = locate(store, projectName, environmentName);
    if (location.failure) return *location.failure;

    // The store is asked by key within the located environment; a missing key ends the call before
    // anything is deleted.
    const auto variable = store.getVariable(key, *location.environment, *location.project);
    if (!variable) return ToolResult::failure(messages::variableNotFound(key, projectName, environmentName));

    store.deleteVariable(*variable);
    return ToolResult::success(texts::deleted(key, projectName, environmentName));
}

} // namespace tolvo::server
