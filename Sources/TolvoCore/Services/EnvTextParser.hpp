#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// The formats an import text can be read as. `unknown` is what the paste sheet's detection gives
// for text with no recognisable line; the import tool's detection never gives it.
enum class EnvTextFormat { dotenv, json, yaml, unknown };

// One key/value pair read from an import text, with its secret flag.
struct EnvTextEntry {
    std::string key;
    std::string value;
    bool isSecret = false;

    friend bool operator==(const EnvTextEntry&, const EnvTextEntry&) = default;
};

// Words that mark a key as secret when its lower-cased form contains one of them anywhere.
inline constexpr std::array<std::string_view, 9> secretKeywords{"secret", "password", "key",        "token",  "api_key",
                                                                "apikey", "auth",     "credential", "private"};

// True when the key, lower-cased by the full Unicode mapping, contains a secret keyword.
// The rule has no word boundaries on purpose: MONKEY and AUTHOR count as secret.
bool isSecretKey(std::string_view key);

// True when the .env and YAML readers take `key` as a name: [A-Za-z_][A-Za-z0-9_]*. Keys of any
// other form are stored and exported, but these readers skip their lines.
bool isEnvName(std::string_view key);
// The first character of such a name: [A-Za-z_].
bool isEnvNameStart(char c);

// Everything in which the two readers of import text differ: the MCP server's import tool and the
// application's paste sheet share one engine and differ only here.
struct EnvTextPolicy {
    enum class Detection {
        // One .env-style line anywhere makes the whole text .env; everything else is read as YAML.
        anyDotEnvLine,
        // More .env-style lines than YAML-style lines make it .env; otherwise any YAML-style line
        // makes it YAML; a text with neither is `unknown`.
        dotEnvMajority,
    };
    enum class JSONKeyOrder {
        canonicalScalars, // Unicode scalar values of the keys in NFC
        codePoints,       // Unicode code points of the keys as written
    };

    Detection detection;
    JSONKeyOrder jsonKeyOrder;
    // How a JSON true and false become value text.
    std::string_view jsonTrue;
    std::string_view jsonFalse;

    // The MCP server's import_env tool.
    static constexpr EnvTextPolicy importTool() { return {Detection::anyDotEnvLine, JSONKeyOrder::canonicalScalars, "1", "0"}; }
    // The application's import sheet (paste, drop or open).
    static constexpr EnvTextPolicy pasteSheet() { return {Detection::dotEnvMajority, JSONKeyOrder::codePoints, "true", "false"}; }
};

// Reads .env, JSON and YAML text into key/value pairs. A pure function of its input: it never
// throws and reports nothing; what it cannot read simply yields fewer entries. Matching is written
// by hand so that a very long pasted line costs linear time and no stack.
//
// Lines break at LF, VT, FF, CR (CR LF counts once), NEL, LS and PS; each line is trimmed of tabs and
// Unicode space separators; empty lines and lines starting with "#" are skipped.
//  - .env: `[export <blanks>]NAME=value`, NAME being [A-Za-z_][A-Za-z0-9_]*; the value is the rest
//    of the line, inline "#" text included. A quoted value whose quote does not close on its line
//    runs on up to the first closing quote that ends a line; the line breaks inside it stay (CR LF
//    and CR as LF).
//  - YAML: `NAME: value` with a non-empty value, NAME bare or between double or single quotes
//    ("TRUE": value); indentation is ignored, so nested maps give their leaves. `NAME: |` and `NAME: >` read the indented block
//    below as a literal or folded value.
//  - JSON: a top-level object; strings, numbers and booleans are taken, other members are dropped;
//    entries come sorted by key.
// One pair of surrounding quotes is removed. Inside double quotes .env decodes \" \n \r \\ and
// YAML every escape of YAML; any other backslash stays. Single quotes keep their content as is. A leading byte-order mark is
// ignored, and entries whose value is one of the system's own placeholders ("[SECURED]", "[REDACTED]", ...) are dropped.
class EnvTextParser {
public:
    explicit constexpr EnvTextParser(EnvTextPolicy policy) : policy_(policy) {}

    const EnvTextPolicy& policy() const { return policy_; }

    EnvTextFormat detectFormat(std::string_view text) const;

    // Detects the format and reads the text with it; `unknown` is read as .env.
    std::vector<EnvTextEntry> parse(std::string_view text) const;
    // The same, handing each entry over as it is read, for callers that keep entries in a type of
    // their own.
    using EntryHandler = std::function<void(EnvTextEntry&&)>;
    void parse(std::string_view text, const EntryHandler& onEntry) const;

    std::vector<EnvTextEntry> parseJSON(std::string_view text) const;
    std::vector<EnvTextEntry> parseDotEnv(std::string_view text) const;
    std::vector<EnvTextEntry> parseYAML(std::string_view text) const;

    // Removes one pair of surrounding quotes from a raw one-line value, decoding escapes inside
    // double quotes as the format writes them (`dotenv` or `yaml`); any other text comes back as is.
    static std::string unquote(std::string_view raw, EnvTextFormat format);

private:
    void readJSON(std::string_view text, const EntryHandler& onEntry) const;
    static void readDotEnv(std::string_view text, const EntryHandler& onEntry);
    static void readYAML(std::string_view text, const EntryHandler& onEntry);

    EnvTextPolicy policy_;
};

} // namespace tolvo
