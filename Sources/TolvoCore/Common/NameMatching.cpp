#include "TolvoCore/Common/NameMatching.hpp"

#include <cstdio>

#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace {

bool isPlainKey(std::string_view key) { return text::isAscii(key) || !text::isValidUtf8(key); }

} // namespace

std::string comparableKey(std::string_view key) { return isPlainKey(key) ? std::string(key) : text::nfc(key); }

bool sameKey(std::string_view a, std::string_view b) { return KeyMatcher(a)(b); }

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

// The forbidden character that starts at byte `i`, with its length in bytes.
std::optional<char32_t> forbiddenCharacterAt(std::string_view key, std::size_t i, std::size_t& length) {
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(key[at]); };
    const unsigned char byte = byteAt(i);
    length = 1;
    if (byte < 0x20 || byte == 0x7F) return static_cast<char32_t>(byte);
    // C1 controls are U+0080..U+009F, encoded as C2 80..C2 9F.
    if (byte == 0xC2 && i + 1 < key.size() && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x9F) {
        length = 2;
        return static_cast<char32_t>(byteAt(i + 1));
    }
    // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line for the import's reader as for many others.
    if (byte == 0xE2 && i + 2 < key.size() && byteAt(i + 1) == 0x80 && (byteAt(i + 2) == 0xA8 || byteAt(i + 2) == 0xA9)) {
        length = 3;
        return byteAt(i + 2) == 0xA8 ? U'\u2028' : U'\u2029';
    }
    return std::nullopt;
}

} // namespace

std::optional<char32_t> forbiddenKeyCharacter(std::string_view key) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (const auto character = forbiddenCharacterAt(key, i, length)) return character;
    return std::nullopt;
}

std::string describeCharacter(char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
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
    case U'\u2028': name = "line separator"; break;
    case U'\u2029': name = "paragraph separator"; break;
    default: name = "control character"; break;
    }
    return std::string(code) + " (" + std::string(name) + ")";
}

std::string printableKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < key.size(); i += length) {
        const auto character = forbiddenCharacterAt(key, i, length);
        if (!character) {
            out += key[i];
            continue;
        }
        switch (*character) {
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(*character));
            out += escape;
        }
        }
    }
    return out;
}

InvalidKeyError::InvalidKeyError(std::string_view key, char32_t character)
    : LocalizedError("Invalid key '" + printableKey(key) + "': it holds " + describeCharacter(character) +
                     "; keys cannot contain control characters or line breaks"),
      character_(character) {}

void requireValidKey(std::string_view key) {
    if (const auto character = forbiddenKeyCharacter(key)) throw InvalidKeyError(key, *character);
}

} // namespace tolvo
