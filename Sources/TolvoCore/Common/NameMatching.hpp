#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The first character that may not appear in a key, or none when the key may be stored: control
// characters (C0, DEL and C1) and the line and paragraph separators, which the line-based formats a
// key is written to (.env, YAML, xcconfig, the tools' replies) would split or hide.
std::optional<char32_t> forbiddenKeyCharacter(std::string_view key);

// "U+000A (line feed)": how an error names a character.
std::string describeCharacter(char32_t character);

// The key with every forbidden character written as an escape ("\n", "\r", "\t", "\u0001"), so a
// message that quotes it stays on one line.
std::string printableKey(std::string_view key);

// A key that may not be stored: "Invalid key 'K\nX': it holds U+000A (line feed); keys cannot
// contain control characters or line breaks".
class InvalidKeyError : public LocalizedError {
public:
    InvalidKeyError(std::string_view key, char32_t character);
    char32_t character() const { return character_; }

private:
    char32_t character_;
};

// Throws InvalidKeyError when forbiddenKeyCharacter finds one; for every place that creates or
// renames a key.
void requireValidKey(std::string_view key);

} // namespace tolvo
