#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Tolvo/Screens/Import/ImportRecords.hpp"

namespace tolvo {
class EnvironmentGroup;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The import sheet's reader of pasted, dropped or opened text: the core's import-text engine under
// the sheet's policy (a majority of .env lines makes .env, text with no recognisable line is
// `unknown`, JSON booleans read "true"/"false", JSON keys ordered by code point), giving the sheet's
// records. Pure functions; safe on any thread.
namespace pasteParser {

ParseFormat detectFormat(std::string_view text);
std::vector<ParsedVariable> parseJSON(std::string_view text);
std::vector<ParsedVariable> parseYAML(std::string_view text);
std::vector<ParsedVariable> parseDotenv(std::string_view text);
// One pair of surrounding quotes removed, as a one-line .env value is read.
std::string unquote(std::string_view raw);

struct Parsed {
    ParseFormat format = ParseFormat::unknown;
    std::vector<ParsedVariable> variables;
};
// Detects the format and reads the text with its parser; `unknown` text is read as .env.
Parsed parse(std::string_view text);

} // namespace pasteParser

// The keys an environment already holds, for telling new entries from clashes. A parsed key is
// trimmed of blanks before the look-up and compared as the store compares keys (letter case counts,
// canonically equivalent spellings are one key), so a JSON key " PORT" finds the stored "PORT".
// When several variables carry one key, the first in the project's order wins. GUI thread (it reads
// records).
class ExistingKeys {
public:
    // The variables of `project` that apply to `environment`, shared ones included.
    ExistingKeys(const EnvironmentGroup& environment, const Project& project);

    // The variable holding `parsedKey`, or null.
    std::shared_ptr<Variable> find(std::string_view parsedKey) const;
    // How many of the entries find a variable (an entry repeated in the text counts each time).
    std::size_t countExisting(const std::vector<ParsedVariable>& parsed) const;

    // The form under which a parsed or stored key is looked up.
    static std::string lookupForm(std::string_view key);

private:
    std::unordered_map<std::string, std::shared_ptr<Variable>> byKey_;
};

struct ConflictSplit {
    std::vector<ParsedVariable> clean;
    std::vector<ImportConflict> conflicts; // each at `skip`, with a fresh id
};
// Splits the parsed entries, in input order, into new keys and clashes with the environment's keys.
// Repeated keys are not merged: two entries of one existing key give two conflicts.
ConflictSplit findConflicts(const std::vector<ParsedVariable>& parsed, const EnvironmentGroup& environment,
                            const Project& project);

} // namespace tolvo::app
