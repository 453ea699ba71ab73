/*
 * Implements export_env and import_env for one environment of one project. Both resolve the
 * project and then the environment by name, failing with the shared not-found messages. Export
 * turns a format word into an ExportFormat and returns the store's rendering as the reply. Import
 * parses pasted content, hands all entries to the store in one batch, and turns the per-entry
 * outcomes into a summary. That summary gives nonzero counts, then the skipped keys, then the
 * reasons keys were refused.
 */
#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Services/DataStore.hpp"
#include "TolvoCore/Services/ExportFormat.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "tolvomcp/MCPEnvParser.hpp"
#include "tolvomcp/Tools/ToolHandlers.hpp"
#include "tolvomcp/ToolMessages.hpp"
#include "tolvomcp/Tools/ToolText.hpp"

namespace tolvo::server {

namespace {

namespace texts {
constexpr std::string_view noVariablesFound = "No variables found in the provided content.";
// Count labels, joined with their number by addCount: three imported entries give "  Imported: 3".
constexpr std::string_view imported = "  Imported: ";
constexpr std::string_view overwritten = "  Overwritten: ";
constexpr std::string_view skipped = "  Skipped (existing): ";
constexpr std::string_view errors = "  Errors: ";
constexpr std::string_view conflictsHeading = "Conflicting keys (use overwrite=true to replace):";
constexpr std::string_view conflictItem = "  - ";
constexpr std::string_view refusedHeading = "Refused keys:";

std::string unknownFormat(std::string_view format) {
    return "Unknown format '" + std::string(format) + "'. Use: env, json, yaml, or xcconfig";
}
std::string importHeading(std::string_view project, std::string_view environment) {
    return "Import results for '" + std::string(project) + "/" + std::string(environment) + "':";
}
} // namespace texts

// One accepted spelling and the format it selects; several spellings may select the same format.
struct FormatWord {
    std::string_view word;
    ExportFormat format;
};

// The words export_env accepts, compared after lower-casing.
constexpr std::array<FormatWord, 7> formatWords{{
    {"env", ExportFormat::dotenv},
    {".env", ExportFormat::dotenv},
    {"dotenv", ExportFormat::dotenv},
    {"json", ExportFormat::json},
    {"yaml", ExportFormat::yaml},
    {"yml", ExportFormat::yaml},
    {"xcconfig", ExportFormat::xcconfig},
}};

// The word is lower-cased once and matched exactly against the table. So "YML" gives yaml, while
// "txt" or " env" gives nothing and the caller reports an unknown format.
std::optional<ExportFormat> formatNamed(std::string_view word) {
    const std::string lowered = text::lowercased(word);
    for (const FormatWord& entry : formatWords)
        if (entry.word == lowered) return entry.format;
    return std::nullopt;
}

// Zero counts are left out, so an import that overwrote nothing shows no Overwritten line at all.
void addCount(std::vector<std::string>& lines, std::string_view label, std::size_t count) {
    if (count > 0) lines.push_back(std::string(label) + std::to_string(count));
}

} // namespace

ToolResult tools::exportEnv(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string environmentName = requireString(arguments, "environment");
    // With no format argument, "env" is used, which selects dotenv.
    const std::string formatWord = optionalString(arguments, "format").value_or("env");
    const bool includeSecrets = readFlag(arguments, "include_secrets");

    // A bad format is reported before the store is asked anything.
    const std::optional<ExportFormat> format = formatNamed(formatWord);
    if (!format) return ToolResult::failure(texts::unknownFormat(formatWord));

    const auto project = store.getProject(projectName);
    if (!project) return ToolResult::failure(messages::projectNotFound(projectName));
    const auto environment = store.getEnvironment(environmentName, *project);
    if (!environment) return ToolResult::failure(messages::environmentNotFound(environmentName, projectName));
    // include_secrets is passed through to the store, which renders the whole text returned as the
    // reply.
    return ToolResult::success(store.exportEnvironment(*project, *environment, *format, includeSecrets));
}

ToolResult tools::importEnv(DataStore& store, const ToolArguments& arguments) {
    const std::string projectName = requireString(arguments, "project");
    const std::string environmentName = requireString(arguments, "environment");
    const std::string content = requireString(arguments, "content");
    const bool overwrite = readFlag(arguments, "overwrite");

    const auto project = store.getProject(projectName);
    if (!project) return ToolResult::failure(messages::projectNotFound(projectName));
    const auto environment = store.getEnvironment(environmentName, *project);
    if (!environment) return ToolResult::failure(messages::environmentNotFound(environmentName, projectName));

    // Content is parsed before anything is written. Content with no recognisable variables ends
    // the call as a failure rather than an empty import.
    const std::vector<MCPParsedVariable> parsed = MCPEnvParser::parse(content);
    if (parsed.empty()) return ToolResult::failure(std::string(texts::noVariablesFound));

    std::vector<DataStore::VariableValue> batch;
    batch.reserve(parsed.size());
    // Each parsed entry becomes one batch item with its key, value and secret flag; the last field
    // is left as nullopt.
    for (const MCPParsedVariable& entry : parsed) batch.push_back({entry.key(), entry.value(), entry.isSecret(), std::nullopt});

    // One batch writes the secrets file and the store once, in one write transaction with the look-up
    // of the keys that exist (as the store compares keys); each entry still succeeds or fails on its
    // own, and a failure is only counted.
    using Outcome = DataStore::ImportOutcome;
    std::vector<Outcome> outcomes;
    // If the batch call throws as a whole, every entry is marked failed with that same exception.
    // The counting below then reports one error per entry, so 4 parsed entries give "  Errors: 4".
    try {
        outcomes = store.importVariables(batch, overwrite, *environment, *project);
    } catch (const std::exception&) {
        outcomes.assign(batch.size(), Outcome{Outcome::Kind::failed, std::current_exception()});
    }
    std::size_t imported = 0, overwritten = 0, skipped = 0, errors = 0;
    std::vector<std::string> conflicts, refusedKeys;
    // Outcomes are read by index beside the batch, so the store must return one outcome per batch
    // entry in the same order.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        switch (outcomes[i].kind) {
        case Outcome::Kind::imported: ++imported; break;
        case Outcome::Kind::overwritten: ++overwritten; break;
        // A skipped entry is an existing key that was left as it was; its key is listed under the
        // heading that suggests overwrite=true.
        case Outcome::Kind::skipped:
            ++skipped;
            conflicts.push_back(batch[i].key);
            break;
        case Outcome::Kind::failed:
            ++errors;
            try {
                // Rethrowing is how an InvalidKeyError is told apart, and its message becomes the
                // listed reason. Any other exception, including one caught around the whole batch,
                // only adds to the error count.
                std::rethrow_exception(outcomes[i].error);
            } catch (const InvalidKeyError& refused) {
                refusedKeys.emplace_back(refused.what());
            } catch (...) {
                // Counted above; other failures are not described one by one.
            }
            break;
        }
    }

    std::vector<std::string> lines{texts::importHeading(projectName, environmentName)};
    addCount(lines, texts::imported, imported);
    addCount(lines, texts::overwritten, overwritten);
    addCount(lines, texts::skipped, skipped);
    addCount(lines, texts::errors, errors);
    // A blank line separates each list from what comes before it; each list appears only when it
    // has entries.
    if (!conflicts.empty()) {
        lines.emplace_back();
        lines.emplace_back(texts::conflictsHeading);
        for (const std::string& key : conflicts) lines.push_back(std::string(texts::conflictItem) + key);
    }
    if (!refusedKeys.empty()) {
        lines.emplace_back();
        lines.emplace_back(texts::refusedHeading);
        for (const std::string& reason : refusedKeys) lines.push_back(std::string(texts::conflictItem) + reason);
    }
    return ToolResult::success(joinLines(lines));
}

} // namespace tolvo::server
