#pragma once

#include <compare>
#include <string>
#include <string_view>

// Text helpers over ICU. All take and return UTF-8; invalid bytes read as U+FFFD.
namespace tolvo::text {

// Full Unicode lower-casing, independent of the user's locale ("É" -> "é", "ß" stays "ß").
std::string lowercased(std::string_view s);

// Canonical composition (NFC).
std::string nfc(std::string_view s);

// True when the two texts are canonically equivalent (a decomposed "é" equals the precomposed one).
bool canonicallyEqual(std::string_view a, std::string_view b);

// The order people expect for names in a list: numbers compare by value ("web2" before "web10"),
// letter case and accents only break ties, and the current locale's alphabet applies.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);
inline bool localizedStandardLess(std::string_view a, std::string_view b) { return localizedStandardCompare(a, b) < 0; }
// Bytes whose plain comparison orders texts exactly as localizedStandardCompare does (equal bytes
// for texts it finds equal). Sorting many texts by these collates each text once instead of at
// every comparison.
std::string localizedStandardSortKey(std::string_view s);

// Removes blanks (spaces of every kind and tabs) at both ends; line breaks stay.
std::string trimmingBlanks(std::string_view s);

// Removes every white-space character, line breaks included, at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view s);

// Replaces invalid UTF-8 sequences with U+FFFD; valid text comes back unchanged.
std::string validUtf8(std::string_view s);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool isValidUtf8(std::string_view s);

// Appends the UTF-8 bytes of a Unicode scalar value; a code point that is none (a surrogate, or one
// above U+10FFFF) appends nothing.
void appendUtf8(std::string& out, char32_t codePoint);

// True when every byte is below 0x80. ASCII text is already in every normal form, so callers use it
// to skip normalising the usual case.
bool isAscii(std::string_view s);

} // namespace tolvo::text
