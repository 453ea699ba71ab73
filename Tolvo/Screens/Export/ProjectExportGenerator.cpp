#include "Tolvo/Screens/Export/ProjectExportGenerator.hpp"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/Placeholders.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Common/JsonWriter.hpp"
#include "Platform/AesGcm.hpp"

namespace tolvo::app {

namespace {

using Entry = EnvExporter::Entry;
using Environment = ProjectExportInput::Environment;

constexpr std::string_view exportedFrom = " Exported from Tolvo";
constexpr std::string_view failedJSON = "{}";

std::string_view commentMarker(ExportFormat format) { return format == ExportFormat::xcconfig ? "//" : "#"; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedBlanks(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

// An environment without variables has neither a section nor a JSON member.
std::vector<const Environment*> withVariables(const std::vector<Environment>& environments) {
    std::vector<const Environment*> kept;
    for (const Environment& environment : environments)
        if (!environment.variables.empty()) kept.push_back(&environment);
    return kept;
}

bool holdsSecret(const std::vector<const Environment*>& environments) {
    return std::any_of(environments.begin(), environments.end(), [](const Environment* environment) {
        return std::any_of(environment->variables.begin(), environment->variables.end(),
                           [](const Entry& entry) { return entry.isSecret; });
    });
}

// The secret values of every environment's variables, read in one batch (one read of the secrets file).
std::unordered_map<Uuid, std::string> secretValues(const std::vector<const Environment*>& environments,
                                                   KeychainService& keychain) {
    std::vector<Uuid> ids;
    for (const Environment* environment : environments)
        for (const Entry& entry : environment->variables)
            if (entry.isSecret) ids.push_back(entry.id);
    std::unordered_map<Uuid, std::string> values;
    if (ids.empty()) return values;
    try {
        std::vector<SecretReadResult> read = keychain.retrieveMany(ids);
        for (std::size_t i = 0; i < ids.size() && i < read.size(); ++i)
            if (read[i].value) values.insert_or_assign(ids[i], std::move(*read[i].value));
    } catch (...) {
        // Every value is then marked as missing.
    }
    return values;
}

std::string jsonValue(const Entry& entry, bool includeSecrets, const std::unordered_map<Uuid, std::string>& secrets) {
    if (!entry.isSecret) return entry.value;
    if (!includeSecrets) return std::string(placeholder::redacted);
    const auto found = secrets.find(entry.id);
    // Whatever went wrong, the value is marked as missing, never left empty.
    return found != secrets.end() ? found->second : std::string(placeholder::error);
}

std::string jsonForm(const std::vector<const Environment*>& environments, bool includeSecrets, KeychainService& keychain) {
    std::unordered_map<Uuid, std::string> secrets;
    if (includeSecrets) secrets = secretValues(environments, keychain);
    nlohmann::json outer = nlohmann::json::object();
    for (const Environment* environment : environments) {
        // The writer orders the members by name; of one name the variable later in the project's list
        // wins, as it would after a stable sort by key.
        nlohmann::json inner = nlohmann::json::object();
        for (const Entry& entry : environment->variables) inner[entry.key] = jsonValue(entry, includeSecrets, secrets);
        outer[environment->name] = std::move(inner);
    }
    for (auto& entry : secrets) platform::wipe(entry.second);
    try {
        return prettyPrintedJson(outer, JsonSlashes::escaped);
    } catch (...) {
        // A name, key or value that is not UTF-8 cannot be written as JSON.
        return std::string(failedJSON);
    }
}

std::string textForm(const ProjectExportInput& input, const std::vector<const Environment*>& environments, ExportFormat format,
                     bool includeSecrets, KeychainService& keychain, std::string_view dateText) {
    const std::string_view marker = commentMarker(format);
    std::string text;
    // Names are not checked for line breaks where they are made; escaped, each stays in its comment.
    text.append(marker).append(" ").append(printableKey(input.projectName)).append("\n");
    text.append(marker).append(exportedFrom).append("\n");
    text.append(marker).append(" ").append(dateText).append("\n");
    text.append("\n");
    bool first = true;
    for (const Environment* environment : environments) {
        const std::string body =
            sectionBody(EnvExporter::exportEntries(environment->variables, format, includeSecrets, keychain, dateText));
        if (body.empty()) continue;
        if (!first) text.append("\n\n");
        first = false;
        text.append(marker).append(" --- ").append(printableKey(environment->name)).append(" ---\n").append(body);
    }
    text.append("\n");
    return text;
}

} // namespace

ProjectExportInput ProjectExportInput::snapshot(const Project& project) {
    ProjectExportInput input;
    input.projectName = project.name();
    for (const auto& group : project.groups()) {
        if (!group) continue;
        input.environments.push_back({group->name(), EnvExporter::snapshot(project.variables(group->id()))});
    }
    return input;
}

std::string sectionBody(std::string_view exportText) {
    std::size_t start = 0;
    for (;;) {
        if (start > exportText.size()) return {};
        const std::size_t end = std::min(exportText.find('\n', start), exportText.size());
        const std::string_view line = trimmedBlanks(exportText.substr(start, end - start));
        if (!line.empty() && !line.starts_with('#') && !line.starts_with("//")) break;
        start = end + 1;
    }
    std::string_view body = exportText.substr(start);
    while (!body.empty() && (isBlank(body.front()) || body.front() == '\r' || body.front() == '\n')) body.remove_prefix(1);
    // Only line breaks go at the end: blanks there belong to the last value.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    return std::string(body);
}

ProjectExport generateProjectExport(const ProjectExportInput& input, ExportFormat format, bool includeSecrets,
                                    KeychainService& keychain, std::string_view dateText) {
    const std::vector<const Environment*> environments = withVariables(input.environments);
    ProjectExport result;
    result.holdsSecretValues = includeSecrets && holdsSecret(environments);
    result.text = format == ExportFormat::json ? jsonForm(environments, includeSecrets, keychain)
                                               : textForm(input, environments, format, includeSecrets, keychain, dateText);
    return result;
}

} // namespace tolvo::app
