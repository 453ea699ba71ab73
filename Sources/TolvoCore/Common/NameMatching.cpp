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

std::optional<char32_t> forbiddenKeyCharacter(std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte < 0x20 || byte == 0x7F) return static_cast<char32_t>(byte);
        // C1 controls are U+0080..U+009F, encoded as C2 80..C2 9F.
        if (byte == 0xC2 && i + 1 < key.size()) {
            const auto next = static_cast<unsigned char>(key[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return static_cast<char32_t>(next);
        }
        // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line for the import's reader as for many others.
        if (byte == 0xE2 && i + 2 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(key[i + 2]);
            if (last == 0xA8 || last == 0xA9) return last == 0xA8 ? U'\u2028' : U'\u2029';
        }
    }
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

} // namespace tolvo
