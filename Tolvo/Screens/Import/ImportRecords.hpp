#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The format an import text was recognised as. `unknown` text is still read as .env.
enum class ParseFormat { dotenv, json, yaml, unknown };

inline constexpr std::array<ParseFormat, 4> allParseFormats{ParseFormat::dotenv, ParseFormat::json, ParseFormat::yaml,
                                                            ParseFormat::unknown};
// ".env", "JSON", "YAML", "Unknown".
std::string_view rawValue(ParseFormat format);
// Exactly those four texts, letter case significant; none for any other text.
std::optional<ParseFormat> parseFormatFromRaw(std::string_view raw);

// One entry read from the text. Every parse draws fresh ids, so the same text parsed twice gives
// different ids; `isSecret` starts from the key's secret rule.
struct ParsedVariable {
    Uuid id;
    std::string key;
    std::string value;
    bool isSecret = false;
};

// What an import does with a parsed key that already exists in the environment.
enum class ImportResolution { overwrite, skip, keepBoth };

inline constexpr std::array<ImportResolution, 3> allImportResolutions{ImportResolution::overwrite, ImportResolution::skip,
                                                                      ImportResolution::keepBoth};
// "Overwrite", "Skip", "Keep Both".
std::string_view rawValue(ImportResolution resolution);
std::optional<ImportResolution> importResolutionFromRaw(std::string_view raw);

// A parsed entry whose key the environment already holds. The existing record belongs to the store;
// the import reads it again by `existingVariableID` when it applies the choice, so a record deleted
// meanwhile is noticed rather than written.
struct ImportConflict {
    Uuid id;
    ParsedVariable parsedVariable;
    std::shared_ptr<Variable> existingVariable;
    Uuid existingVariableID;
    ImportResolution resolution = ImportResolution::skip;

    static ImportConflict make(ParsedVariable parsed, std::shared_ptr<Variable> existing);
};

// One entry the import could not store, and why (never its value).
struct ImportFailure {
    std::string key;
    std::string reason;

    friend bool operator==(const ImportFailure&, const ImportFailure&) = default;
};

// The counts of one import. `failures` holds one line per error, in the order the entries were
// handled, so the result screen can say which keys failed.
struct ImportResult {
    std::int64_t imported = 0;
    std::int64_t overwritten = 0;
    std::int64_t skipped = 0;
    std::int64_t errors = 0;
    std::vector<ImportFailure> failures;

    // "3 imported, 1 skipped, 2 errors": the positive counts in this order, joined by ", "; always
    // the plural word; empty when every count is 0.
    std::string summary() const;
};

} // namespace tolvo::app
