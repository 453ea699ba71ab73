#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Services/ExportFormat.hpp"
#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {

class KeychainService;
class Variable;

// Writes a list of variables as the text of one export format: .env, JSON, YAML or xcconfig.
//
// Every variable given is written; the exporter orders them itself (by `order`, stable, for .env,
// YAML and xcconfig; by key for JSON, where the later of two equal keys wins). A secret's value is
// asked of the keychain service only when secret values are wanted, one retrieval at a time in
// written order; otherwise the secret is written as "[REDACTED]" (a comment line in the text
// formats). A retrieval that fails is written as "[KEYCHAIN_ERROR]". Lines are joined by LF, with
// no line feed after the last one. Nothing here throws, logs or writes to the records.
//
// Value rules, so that a text read back gives the same structure:
//  - .env: a value that is empty or holds a space, '"', '\'', '#', '$', LF or CR is written between
//    double quotes, with \" for a double quote, \n for LF and \r for CR; backslashes stay as they are.
//  - YAML: a value that is empty, holds ':', '#' or LF, or begins or ends with a space is written
//    between double quotes, with \\ for a backslash, \" for a double quote and \n for LF.
//  - xcconfig: no quoting; "$(" becomes "$$(", and each line break (LF, CR or CR LF) the two
//    characters \n.
//  - JSON: one object, "{", then `  "key" : "value"` lines, then "}" ("{", an empty line and "}"
//    when empty); keys in code point order of their composed (NFC) form, canonically equivalent keys
//    being one key. A key or value that is not valid UTF-8 makes the text "{}".
class EnvExporter {
public:
    EnvExporter() = delete;

    using Variables = std::vector<std::shared_ptr<Variable>>;

    // What the exporter reads of one variable. A snapshot lets the text be written away from the
    // thread that owns the records (the keychain must not be asked on the GUI thread).
    struct Entry {
        Uuid id;
        std::string key;
        std::string value;
        bool isSecret = false;
        std::int64_t order = 0;
    };

    // The export text, with the current date and time in the header. Never fails.
    static std::string exportVariables(const Variables& variables, ExportFormat format, bool includeSecrets,
                                       KeychainService& keychain);
    // The same with the header's date text given, for repeatable output.
    static std::string exportVariables(const Variables& variables, ExportFormat format, bool includeSecrets,
                                       KeychainService& keychain, std::string_view dateText);

    // Copies what the exporter reads of each (non-null) record, in the given order.
    static std::vector<Entry> snapshot(const Variables& variables);
    static std::string exportEntries(const std::vector<Entry>& entries, ExportFormat format, bool includeSecrets,
                                     KeychainService& keychain);
    static std::string exportEntries(const std::vector<Entry>& entries, ExportFormat format, bool includeSecrets,
                                     KeychainService& keychain, std::string_view dateText);

    // The header's date text: medium date and short time (as "Jan 5, 2025, 3:04 PM") in the current
    // locale and time zone.
    static std::string formattedDate(std::chrono::system_clock::time_point time);
    // The same in the given ICU locale ("de_DE") and time zone ("UTC", "Europe/Madrid").
    static std::string formattedDate(std::chrono::system_clock::time_point time, std::string_view localeId,
                                     std::string_view timeZoneId);
};

} // namespace tolvo
