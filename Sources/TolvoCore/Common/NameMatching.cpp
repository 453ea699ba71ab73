#include "TolvoCore/Common/NameMatching.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace {

bool isPlainKey(std::string_view key) { return text::isAscii(key) || !text::isValidUtf8(key); }

} // namespace

std::string comparableKey(std::string_view key) { return isPlainKey(key) ? std::string(key) : text::nfc(key); }

bool sameKey(std::string_view a, std::string_view b) { return KeyMatcher(a)(b); }

namespace {

// The code points other than ASCII whose canonical decomposition is ASCII: each is one ASCII character.
struct AsciiSpelling {
    char ascii;
    std::string_view utf8;
};
constexpr AsciiSpelling otherAsciiSpellings[] = {{'K', "\u212A"}, {';', "\u037E"}, {'`', "\u1FEF"}};
constexpr std::size_t maxRespelledCharacters = 6;

} // namespace

std::optional<std::vector<std::string>> spellingsOfKey(std::string_view key) {
    if (!text::isAscii(key)) {
        if (text::isValidUtf8(key)) return std::nullopt;
        return std::vector<std::string>{std::string(key)};
    }
    std::vector<std::string> spellings{std::string()};
    std::size_t respelled = 0;
    for (const char c : key) {
        const auto other = std::find_if(std::begin(otherAsciiSpellings), std::end(otherAsciiSpellings),
                                        [c](const AsciiSpelling& spelling) { return spelling.ascii == c; });
        if (other == std::end(otherAsciiSpellings)) {
            for (auto& spelling : spellings) spelling.push_back(c);
            continue;
        }
        if (++respelled > maxRespelledCharacters) return std::nullopt;
        const std::size_t count = spellings.size();
        for (std::size_t i = 0; i < count; ++i) {
            spellings.push_back(spellings[i] + std::string(other->utf8));
            spellings[i].push_back(c);
        }
    }
    return spellings;
}

KeyMatcher::KeyMatcher(std::string_view key) : key_(key), plain_(isPlainKey(key)) {}

bool KeyMatcher::operator()(std::string_view candidate) const {
    if (candidate == key_) return true;
    // A plain key equals only itself; a plain candidate equals only a key with the same bytes.
    if (plain_ || isPlainKey(candidate)) return false;
    if (!comparable_) comparable_ = text::nfc(key_);
    return text::nfc(candidate) == *comparable_;
}

std::string comparableEnvironmentName(std::string_view name) { return text::nfc(text::lowercased(name)); }

bool sameEnvironmentName(std::string_view a, std::string_view b) {
    return a == b || comparableEnvironmentName(a) == comparableEnvironmentName(b);
}

namespace {

// Whether a code point may appear in no key and no name (see forbiddenCharacter).
bool isForbidden(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return false;
    }
}

// The code point that starts at byte `i`, with its length in bytes; a byte that does not start a
// UTF-8 sequence reads as itself with a negative value.
UChar32 codePointAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        length = 1;
        return byte;
    }
    auto index = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    length = static_cast<std::size_t>(index) - i;
    return c;
}

// The forbidden character that starts at byte `i`, with its length in bytes.
std::optional<char32_t> forbiddenCharacterAt(std::string_view text, std::size_t i, std::size_t& length) {
    const UChar32 c = codePointAt(text, i, length);
    // Printable ASCII, by far the usual case, is never forbidden.
    if (c >= 0x20 && c < 0x7F) return std::nullopt;
    if (c < 0 || !isForbidden(c)) return std::nullopt;
    return static_cast<char32_t>(c);
}

bool isBlank(UChar32 c) {
    // In ASCII the space is the only space separator; the first letter of nearly every key ends the
    // look there, without asking ICU.
    if (c >= 0 && c < 0x80) return c == '\t' || c == ' ';
    return c >= 0 && u_charType(c) == U_SPACE_SEPARATOR;
}

std::string codeOf(char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return code;
}

// The character's Unicode name in lower case ("zero width space"), or empty when it has none.
std::string unicodeName(char32_t character) {
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(static_cast<UChar32>(character), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    std::string lower(name, static_cast<std::size_t>(length));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

namespace texts {
constexpr std::string_view invalidKey = "Invalid key '";
constexpr std::string_view keyRule =
    "; keys cannot be empty or blank, nor contain control characters, line breaks or invisible format characters";
constexpr std::string_view invalidProjectName = "Invalid project name '";
constexpr std::string_view invalidEnvironmentName = "Invalid environment name '";
constexpr std::string_view nameRule = "; names cannot contain control characters, line breaks or invisible format characters";
} // namespace texts

} // namespace

std::optional<char32_t> forbiddenCharacter(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += length)
        if (const auto character = forbiddenCharacterAt(text, i, length)) return character;
    return std::nullopt;
}

std::optional<KeyFault> keyFault(std::string_view key) {
    if (key.empty()) return KeyFault{KeyFault::Kind::empty, 0};
    // Printable ASCII without a space, nearly every key, holds nothing forbidden and is not blank:
    // an export asks this of every key it writes.
    if (std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; })) return std::nullopt;
    if (const auto character = forbiddenCharacter(key)) return KeyFault{KeyFault::Kind::forbiddenCharacter, *character};
    std::optional<char32_t> firstBlank;
    std::size_t length = 0;
    for (std::size_t i = 0; i < key.size(); i += length) {
        const UChar32 c = codePointAt(key, i, length);
        if (!isBlank(c)) return std::nullopt;
        if (!firstBlank) firstBlank = static_cast<char32_t>(c);
    }
    return KeyFault{KeyFault::Kind::blank, *firstBlank};
}

std::string describeCharacter(char32_t character) {
    std::string_view name;
    switch (character) {
    case U'\0': name = "null"; break;
    case U'\t': name = "tab"; break;
    case U'\n': name = "line feed"; break;
    case U'\v': name = "vertical tab"; break;
    case U'\f': name = "form feed"; break;
    case U'\r': name = "carriage return"; break;
    case U'\x1B': name = "escape"; break;
    case U'\x7F': name = "delete"; break;
    case U'\x85': name = "next line"; break;
    case U' ': name = "space"; break;
    case U'\uFEFF': name = "byte-order mark"; break;
    default: break;
    }
    std::string described = codeOf(character) + " (";
    if (!name.empty()) {
        described += name;
    } else if (std::string unicode = unicodeName(character); !unicode.empty()) {
        described += unicode;
    } else {
        // Control characters have no Unicode name of their own.
        described += u_charType(static_cast<UChar32>(character)) == U_FORMAT_CHAR ? "format character" : "control character";
    }
    return described + ")";
}

std::string describeKeyFault(const KeyFault& fault) {
    switch (fault.kind) {
    case KeyFault::Kind::empty: return "is empty";
    case KeyFault::Kind::blank: return "holds only blanks, the first " + describeCharacter(fault.character);
    case KeyFault::Kind::forbiddenCharacter: return "holds " + describeCharacter(fault.character);
    }
    return {};
}

std::string printableKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < key.size(); i += length) {
        const auto character = forbiddenCharacterAt(key, i, length);
        if (!character) {
            out.append(key.substr(i, length));
            continue;
        }
        switch (*character) {
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default: {
            char escape[12];
            if (*character <= 0xFFFF)
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(*character));
            else
                std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(*character));
            out += escape;
        }
        }
    }
    return out;
}

InvalidKeyError::InvalidKeyError(std::string_view key, const KeyFault& fault)
    : LocalizedError(std::string(texts::invalidKey) + printableKey(key) + "': it " + describeKeyFault(fault) +
                     std::string(texts::keyRule)),
      fault_(fault) {}

void requireValidKey(std::string_view key) {
    if (const auto fault = keyFault(key)) throw InvalidKeyError(key, *fault);
}

InvalidNameError::InvalidNameError(NameKind kind, std::string_view name, char32_t character)
    : LocalizedError(std::string(kind == NameKind::project ? texts::invalidProjectName : texts::invalidEnvironmentName) +
                     printableKey(name) + "': it holds " + describeCharacter(character) + std::string(texts::nameRule)),
      kind_(kind), character_(character) {}

std::optional<InvalidNameError> nameError(NameKind kind, std::string_view name) {
    if (const auto character = forbiddenCharacter(name)) return InvalidNameError(kind, name, *character);
    return std::nullopt;
}

void requireValidName(NameKind kind, std::string_view name) {
    if (auto error = nameError(kind, name)) throw std::move(*error);
}

} // namespace tolvo
