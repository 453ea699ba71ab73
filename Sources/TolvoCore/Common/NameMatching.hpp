#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Common/LocalizedError.hpp"

// When two spellings name the same thing in the store. Every lookup, duplicate check, merge and
// conflict test goes through these, so the store, the import, the exporters and the links agree.
namespace tolvo {

// The form in which two variable keys compare equal exactly when they name the same variable: letter
// case counts, canonically equivalent texts (a precomposed "é" and "e" followed by a combining accent)
// are one key. ASCII keys, by far the usual case, and bytes that are not UTF-8 are taken as they are,
// so two different invalid byte sequences never become one key.
std::string comparableKey(std::string_view key);

// comparableKey(a) == comparableKey(b), without normalising when it cannot matter.
bool sameKey(std::string_view a, std::string_view b);

// Every spelling whose comparableKey equals that of `key`, when they are few enough to name: for an
// ASCII key, its own bytes and those with any of its "K", ";" and "`" written as the code point that
// is canonically that one character (U+212A KELVIN SIGN, U+037E GREEK QUESTION MARK, U+1FEF GREEK
// VARIA); for bytes that are not UTF-8, those bytes. None for any other key (its canonically
// equivalent spellings are too many), nor for an ASCII key with more than six such characters. Lets a
// store find a key by exact text without reading every key it holds.
std::optional<std::vector<std::string>> spellingsOfKey(std::string_view key);

// sameKey against one key, normalising that key at most once over many candidates.
class KeyMatcher {
public:
    explicit KeyMatcher(std::string_view key);
    bool operator()(std::string_view candidate) const;

private:
    std::string key_;
    bool plain_; // ASCII or not UTF-8: only byte-equal keys match
    mutable std::optional<std::string> comparable_;
};

// The form in which two environment names compare equal: after Unicode lower-casing, canonically
// equivalent spellings are one name ("Producción" written either way, "PRODUCTION" and "production").
std::string comparableEnvironmentName(std::string_view name);
bool sameEnvironmentName(std::string_view a, std::string_view b);

// MARK: key and name validation

// The first character that no key and no project or environment name may hold, or none: control
// characters (C0, DEL and C1) and the line and paragraph separators, which the line-based formats a
// key is written to (.env, YAML, xcconfig, the tools' replies) would split or hide; and Unicode format
// characters (category Cf: zero-width characters, the byte-order mark, bidirectional embeddings,
// overrides and isolates, ...), which make a text read as another one, or as nothing, in a list, an
// export or a shell. Bytes that are not UTF-8 are passed over.
std::optional<char32_t> forbiddenCharacter(std::string_view text);

// Why a key may not be stored.
struct KeyFault {
    enum class Kind { empty, blank, forbiddenCharacter };
    Kind kind = Kind::empty;
    // The forbidden character; for `blank`, the first blank.
    char32_t character = 0;

    friend bool operator==(const KeyFault&, const KeyFault&) = default;
};

// Why `key` may not be stored, or none when it may: empty; only blanks (tabs and spaces of every
// kind), which read as no key at all; or holding a forbidden character (the first one).
std::optional<KeyFault> keyFault(std::string_view key);

// "U+000A (line feed)", "U+200B (zero width space)": how an error names a character.
std::string describeCharacter(char32_t character);

// What is wrong with a key, to follow "the key '<key>' ": "is empty", "holds only blanks, the first
// U+00A0 (no-break space)", "holds U+200B (zero width space)".
std::string describeKeyFault(const KeyFault& fault);

// The text with every forbidden character written as an escape ("\n", "\r", "\t", "\u200B"),
// so a message or a comment line that quotes it stays on one line and shows what it holds.
std::string printableKey(std::string_view key);

// A key that may not be stored: "Invalid key 'K\nX': it holds U+000A (line feed); keys cannot be
// empty or blank, nor contain control characters, line breaks or invisible format characters".
class InvalidKeyError : public LocalizedError {
public:
    InvalidKeyError(std::string_view key, const KeyFault& fault);
    const KeyFault& fault() const { return fault_; }

private:
    KeyFault fault_;
};

// Throws InvalidKeyError when keyFault finds a fault; for every place that creates or renames a key.
void requireValidKey(std::string_view key);

// What a name names, for the error that refuses it.
enum class NameKind { project, environment };

// A project or environment name that may not be stored: "Invalid project name 'web\u202Eprod': it
// holds U+202E (right-to-left override); names cannot contain control characters, line breaks or
// invisible format characters".
class InvalidNameError : public LocalizedError {
public:
    InvalidNameError(NameKind kind, std::string_view name, char32_t character);
    NameKind kind() const { return kind_; }
    char32_t character() const { return character_; }

private:
    NameKind kind_;
    char32_t character_;
};

// The error that refuses `name`, or none when it may be stored (it holds no forbidden character;
// whether a name may be empty is the rule of each place that makes one).
std::optional<InvalidNameError> nameError(NameKind kind, std::string_view name);

// Throws nameError's error; for every place that creates or renames a project or an environment.
void requireValidName(NameKind kind, std::string_view name);

} // namespace tolvo
