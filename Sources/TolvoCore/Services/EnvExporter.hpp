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
// Every variable given is written, except where a text format cannot hold its key (below); the
// exporter orders them itself (by `order`, stable, for .env, YAML and xcconfig; by key for JSON,
// where the later of two equal keys wins). A secret's value is asked of the keychain service only
// when secret values are wanted, all of an export's in one batch (one read of the secrets file)
// before the text is written, and never for a variable left out; otherwise the secret is
// written as "[REDACTED]" (a comment line in the text formats). A retrieval that fails is written as
// "[KEYCHAIN_ERROR]". Lines are joined by LF, with no line feed after the last one. Nothing here
// throws, logs or writes to the records.
//
// Key rules, so that no reader takes a line for another key or for a comment: a key that a format
// cannot hold is left out, with a comment line in its place naming the key and why (never the
// value). Keys refused where keys are made (keyFault: empty, blank, holding a control or format
// character) but stored before that rule are left out of every format, with such a line naming the
// key with those characters escaped; JSON, which has no comments, leaves them out silently.
//  - .env: written as it is, unless it holds a blank, "=", "#" or ":", or starts with "'"; a key
//    that is not a name (which our reader skips) is also left out when its value is written over
//    several lines, as each further line would read as a variable of its own.
//  - YAML: names ([A-Za-z_][A-Za-z0-9_]*, which our reader takes) bare, except those a YAML 1.1 or
//    1.2 reader takes for a boolean or a null in any letter case ("TRUE", "yes", "Null", "y"), which
//    go between double quotes (our reader takes a quoted name too); other keys bare when YAML
//    readers take them as that text, between double quotes otherwise ("~", "1", "0x1F"; our reader
//    skips both); a key longer than 1024 bytes as written is left out, being too long for an
//    implicit key.
//  - xcconfig: build setting names (the same form as above) only.
//  - JSON: every other key.
//
// Value rules, so that every value reads back unchanged, by our import and by other programs:
//  - .env: each value gets the first form that our reader, npm's dotenv and python-dotenv all read
//    back: bare (a value without blanks at its ends, line breaks, "#", quotes or "$"); between double
//    quotes with \n for LF and \r for CR (no '"', "${" or backslash that a reader would decode);
//    between single quotes, taken as written, line feeds included; bare with quotes inside. Failing
//    all, double quotes with \" and \\ too, which ours and python-dotenv decode (and a comment line
//    holding '"' after a value ending in a backslash, where python-dotenv would read on).
//  - YAML: bare when every YAML 1.1 and 1.2 reader takes it as that text (plain decimal integers
//    included); otherwise between double quotes with YAML's escapes (\\, \", \t, \n, \r, \xHH for
//    other control characters, \u for LS, PS and the byte-order mark). The "[KEYCHAIN_ERROR]" marker
//    goes out bare in every format.
//  - xcconfig: no quoting; "$(" becomes "$$(", and each line break (LF, CR or CR LF) the two
//    characters \n. A value that does not read back as written gets a warning comment line above
//    it for each loss: "//" (Xcode takes the rest for a comment), blanks at its ends (dropped), a
//    CR (read back as a line break), the text \n (read as one), "${" or "$" before a name (a
//    reference Xcode expands).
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

    // An entry whose texts stay where they are for the time of the export: a caller that holds the
    // rows already writes them without a copy of each.
    struct EntryView {
        Uuid id;
        std::string_view key;
        std::string_view value;
        bool isSecret = false;
        std::int64_t order = 0;
    };

    // Copies what the exporter reads of each (non-null) record, in the given order.
    static std::vector<Entry> snapshot(const Variables& variables);
    static std::string exportEntries(const std::vector<Entry>& entries, ExportFormat format, bool includeSecrets,
                                     KeychainService& keychain);
    static std::string exportEntries(const std::vector<Entry>& entries, ExportFormat format, bool includeSecrets,
                                     KeychainService& keychain, std::string_view dateText);
    static std::string exportEntryViews(const std::vector<EntryView>& entries, ExportFormat format, bool includeSecrets,
                                        KeychainService& keychain);

    // The header's date text: medium date and short time (as "Jan 5, 2025, 3:04 PM") in the current
    // locale and time zone.
    static std::string formattedDate(std::chrono::system_clock::time_point time);
    // The same in the given ICU locale ("de_DE") and time zone ("UTC", "Europe/Madrid").
    static std::string formattedDate(std::chrono::system_clock::time_point time, std::string_view localeId,
                                     std::string_view timeZoneId);
};

} // namespace tolvo
