#include "Tolvo/Screens/Import/PasteParser.hpp"

#include <algorithm>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Services/EnvTextParser.hpp"

namespace tolvo::app {

namespace {

constexpr EnvTextParser sheetParser{EnvTextPolicy::pasteSheet()};

ParseFormat formatOf(EnvTextFormat format) {
    switch (format) {
    case EnvTextFormat::dotenv: return ParseFormat::dotenv;
    case EnvTextFormat::json: return ParseFormat::json;
    case EnvTextFormat::yaml: return ParseFormat::yaml;
    case EnvTextFormat::unknown: return ParseFormat::unknown;
    }
    return ParseFormat::unknown;
}

ParsedVariable toParsed(EnvTextEntry&& entry) {
    return ParsedVariable{Uuid::random(), std::move(entry.key), std::move(entry.value), entry.isSecret};
}

std::vector<ParsedVariable> toParsed(std::vector<EnvTextEntry>&& entries) {
    std::vector<ParsedVariable> parsed;
    parsed.reserve(entries.size());
    for (auto& entry : entries) parsed.push_back(toParsed(std::move(entry)));
    return parsed;
}

} // namespace

namespace pasteParser {

ParseFormat detectFormat(std::string_view text) { return formatOf(sheetParser.detectFormat(text)); }
std::vector<ParsedVariable> parseJSON(std::string_view text) { return toParsed(sheetParser.parseJSON(text)); }
std::vector<ParsedVariable> parseYAML(std::string_view text) { return toParsed(sheetParser.parseYAML(text)); }
std::vector<ParsedVariable> parseDotenv(std::string_view text) { return toParsed(sheetParser.parseDotEnv(text)); }
std::string unquote(std::string_view raw) { return EnvTextParser::unquote(raw, EnvTextFormat::dotenv); }

Parsed parse(std::string_view text) {
    Parsed result;
    result.format = detectFormat(text);
    switch (result.format) {
    case ParseFormat::json: result.variables = parseJSON(text); break;
    case ParseFormat::yaml: result.variables = parseYAML(text); break;
    case ParseFormat::dotenv:
    case ParseFormat::unknown: result.variables = parseDotenv(text); break;
    }
    return result;
}

} // namespace pasteParser

std::string ExistingKeys::lookupForm(std::string_view key) { return comparableKey(text::trimmingBlanks(key)); }

ExistingKeys::ExistingKeys(const EnvironmentGroup& environment, const Project& project) {
    for (auto& variable : project.variables(environment.id())) byKey_.try_emplace(lookupForm(variable->key()), variable);
}

std::shared_ptr<Variable> ExistingKeys::find(std::string_view parsedKey) const {
    if (byKey_.empty()) return nullptr;
    const auto found = byKey_.find(lookupForm(parsedKey));
    return found == byKey_.end() ? nullptr : found->second;
}

std::size_t ExistingKeys::countExisting(const std::vector<ParsedVariable>& parsed) const {
    if (byKey_.empty()) return 0;
    return static_cast<std::size_t>(
        std::count_if(parsed.begin(), parsed.end(), [this](const ParsedVariable& entry) { return find(entry.key) != nullptr; }));
}

ConflictSplit findConflicts(const std::vector<ParsedVariable>& parsed, const EnvironmentGroup& environment,
                            const Project& project) {
    ConflictSplit split;
    if (parsed.empty()) return split;
    const ExistingKeys existing(environment, project);
    for (const auto& entry : parsed) {
        if (auto variable = existing.find(entry.key))
            split.conflicts.push_back(ImportConflict::make(entry, std::move(variable)));
        else
            split.clean.push_back(entry);
    }
    return split;
}

} // namespace tolvo::app
