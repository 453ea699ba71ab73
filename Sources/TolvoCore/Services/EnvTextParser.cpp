#include "TolvoCore/Services/EnvTextParser.hpp"

#include "TolvoCore/Common/Placeholders.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tolvo {

namespace {

// The sorted reader, not the ordered one: entries come sorted by key anyway, and the ordered map
// copies its members when it grows, which recurses through a deeply nested value until the stack
// runs out.
using Json = nlohmann::json;

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// --- Characters -------------------------------------------------------------------------------

// Bytes that can start a line break: LF, VT, FF, CR, and the lead bytes of NEL, LS and PS.
constexpr std::array<bool, 256> mayStartLineBreak = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) table[c] = true;
    return table;
}();

// Skips ahead, eight bytes at a time, over ASCII from 0x0E up, which never starts a line break;
// returns the position of a word that holds a byte that might (or the last few bytes).
inline std::size_t skipPlainBytes(const unsigned char* bytes, std::size_t i, std::size_t end) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    while (i + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // A byte below 0x0E or with its high bit set flags the word.
        if (((word - ones * 0x0E) & ~word & highs) != 0 || (word & highs) != 0) break;
        i += 8;
    }
    return i;
}

// Length of the line break starting at `i`, or 0. CR LF counts as one break: for lines that are
// read one by one it changes nothing (the empty line between them would be skipped anyway), and a
// value that spans lines must not gain an empty line per Windows line end.
inline std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    const unsigned char c = byteAt(s, i);
    if (!mayStartLineBreak[c]) return 0;
    if (c >= 0x0A && c <= 0x0D) return (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (c == 0xC2) return (i + 1 < s.size() && byteAt(s, i + 1) == 0x85) ? 2 : 0; // NEL
    if (c == 0xE2 && i + 2 < s.size() && byteAt(s, i + 1) == 0x80 && (byteAt(s, i + 2) == 0xA8 || byteAt(s, i + 2) == 0xA9))
        return 3; // LS, PS
    return 0;
}

// Decodes the code point starting at `i`; negative for an invalid sequence.
UChar32 codePointAt(std::string_view s, std::size_t i, std::size_t& next) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto index = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(bytes, index, static_cast<int32_t>(s.size()), c);
    next = static_cast<std::size_t>(index);
    return c;
}

// Length of the blank (tab or Unicode space separator) starting at `i`, or 0.
inline std::size_t blankAt(std::string_view s, std::size_t i) {
    const unsigned char c = byteAt(s, i);
    if (c == ' ' || c == '\t') return 1;
    // Only these lead bytes start a non-ASCII space separator.
    if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3) return 0;
    std::size_t next = i;
    const UChar32 cp = codePointAt(s, i, next);
    return (cp >= 0 && u_charType(cp) == U_SPACE_SEPARATOR) ? next - i : 0;
}

// Length of the blank that ends right before `end` (and starts at or after `begin`), or 0.
inline std::size_t blankBefore(std::string_view s, std::size_t begin, std::size_t end) {
    const unsigned char c = byteAt(s, end - 1);
    if (c == ' ' || c == '\t') return 1;
    if (c < 0x80) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto index = static_cast<int32_t>(end);
    UChar32 cp;
    U8_PREV(bytes, static_cast<int32_t>(begin), index, cp);
    return (cp >= 0 && u_charType(cp) == U_SPACE_SEPARATOR) ? end - static_cast<std::size_t>(index) : 0;
}

// `at` and `before` give the byte length of a droppable character at or before a position (0: none).
template <typename At, typename Before>
std::string_view trimView(std::string_view s, At at, Before before) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        const std::size_t n = at(s, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = before(s, begin, end);
        if (n == 0) break;
        end -= n;
    }
    return s.substr(begin, end - begin);
}

std::string_view trimBlanks(std::string_view s) { return trimView(s, blankAt, blankBefore); }

// White space in the wide sense (line breaks included), for the JSON test on the whole text.
std::size_t whitespaceAt(std::string_view s, std::size_t i) {
    const unsigned char c = byteAt(s, i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c < 0x80) return 0;
    std::size_t next = i;
    const UChar32 cp = codePointAt(s, i, next);
    return (cp >= 0 && u_isUWhiteSpace(cp)) ? next - i : 0;
}

std::size_t whitespaceBefore(std::string_view s, std::size_t begin, std::size_t end) {
    const unsigned char c = byteAt(s, end - 1);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c < 0x80) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto index = static_cast<int32_t>(end);
    UChar32 cp;
    U8_PREV(bytes, static_cast<int32_t>(begin), index, cp);
    return (cp >= 0 && u_isUWhiteSpace(cp)) ? end - static_cast<std::size_t>(index) : 0;
}

bool looksLikeJSONObject(std::string_view s) {
    const std::string_view trimmed = trimView(s, whitespaceAt, whitespaceBefore);
    return !trimmed.empty() && trimmed.front() == '{' && trimmed.back() == '}';
}

std::string_view withoutByteOrderMark(std::string_view s) {
    return s.starts_with(byteOrderMark) ? s.substr(byteOrderMark.size()) : s;
}

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Position and length of the first line break at or after `from` (npos and 0 when none).
std::pair<std::size_t, std::size_t> nextLineBreak(std::string_view s, std::size_t from) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = from; i < s.size(); ++i) {
        i = skipPlainBytes(bytes, i, s.size());
        if (i >= s.size()) break;
        if (!mayStartLineBreak[bytes[i]]) continue;
        if (const std::size_t n = lineBreakAt(s, i)) return {i, n};
    }
    return {std::string_view::npos, 0};
}

// --- Lines ------------------------------------------------------------------------------------

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (finished_) return false;
        const std::size_t start = position_;
        const auto [end, length] = nextLineBreak(text_, start);
        if (end == std::string_view::npos) {
            line = text_.substr(start);
            position_ = text_.size();
            finished_ = true;
        } else {
            line = text_.substr(start, end - start);
            position_ = end + length;
        }
        return true;
    }

    // Goes on with the line after the one that holds `position` (a position in the text).
    void continueAfterLineOf(std::size_t position) {
        const auto [end, length] = nextLineBreak(text_, position);
        if (end == std::string_view::npos) {
            position_ = text_.size();
            finished_ = true;
        } else {
            position_ = end + length;
        }
    }

    // True once the line last read was the text's final one (no line break after it).
    bool finished() const { return finished_; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    bool finished_ = false;
};

bool isSkippedLine(std::string_view trimmed) { return trimmed.empty() || trimmed.front() == '#'; }

struct LineMatch {
    std::string_view key;
    std::string_view rawValue;
};

// `^(?:export\s+)?([A-Za-z_][A-Za-z0-9_]*)=(.*)$` on a trimmed line.
std::optional<LineMatch> matchDotEnvLine(std::string_view line) {
    std::size_t i = 0;
    if (line.starts_with("export")) {
        std::size_t j = 6;
        while (j < line.size()) {
            const std::size_t n = blankAt(line, j);
            if (n == 0) break;
            j += n;
        }
        // Without a blank after it, "export" can only be the start of the name itself. With one, the
        // name cannot start at "export" (a blank is neither a name character nor "=").
        if (j > 6) i = j;
    }
    if (i >= line.size() || !isNameStart(line[i])) return std::nullopt;
    std::size_t end = i + 1;
    while (end < line.size() && isNameChar(line[end])) ++end;
    if (end >= line.size() || line[end] != '=') return std::nullopt;
    return LineMatch{line.substr(i, end - i), line.substr(end + 1)};
}

// `^([A-Za-z_][A-Za-z0-9_]*|"[A-Za-z_][A-Za-z0-9_]*"|'[A-Za-z_][A-Za-z0-9_]*'):\s*(.+)$` on a
// trimmed line; the key is the name without its quotes. A name is quoted where YAML readers would
// take it bare for another type ("TRUE": x), and it needs no escape, so quotes hold nothing else.
std::optional<LineMatch> matchYAMLLine(std::string_view line) {
    const bool quoted = !line.empty() && (line[0] == '"' || line[0] == '\'');
    const std::size_t begin = quoted ? 1 : 0;
    if (begin >= line.size() || !isNameStart(line[begin])) return std::nullopt;
    std::size_t end = begin + 1;
    while (end < line.size() && isNameChar(line[end])) ++end;
    const std::size_t colon = quoted ? end + 1 : end;
    if (quoted && (end >= line.size() || line[end] != line[0])) return std::nullopt;
    if (colon >= line.size() || line[colon] != ':') return std::nullopt;
    std::size_t value = colon + 1;
    while (value < line.size()) {
        const std::size_t n = blankAt(line, value);
        if (n == 0) break;
        value += n;
    }
    // The line is trimmed, so anything left is at least one non-blank character.
    if (value >= line.size()) return std::nullopt;
    return LineMatch{line.substr(begin, end - begin), line.substr(value)};
}

// --- Values -----------------------------------------------------------------------------------

// The code point of `digits` hexadecimal digits at the start of `s`, if they are all there and name
// a Unicode scalar value.
std::optional<UChar32> hexScalar(std::string_view s, std::size_t digits) {
    if (s.size() < digits) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = s[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<UChar32>(value);
}

// The escape at the start of `s` (the text after a backslash) inside a double-quoted YAML scalar:
// the decoded text and how many characters it took, or nothing for an escape YAML does not have
// (the backslash then stays as it is).
std::optional<std::size_t> decodeYAMLEscape(std::string_view s, std::string& out) {
    const auto single = [&](std::string_view decoded) {
        out.append(decoded);
        return std::optional<std::size_t>(1);
    };
    const auto scalar = [&](std::size_t digits) -> std::optional<std::size_t> {
        const auto c = hexScalar(s.substr(1), digits);
        if (!c) return std::nullopt;
        text::appendUtf8(out, static_cast<char32_t>(*c));
        return digits + 1;
    };
    switch (s.front()) {
    case '0': return single(std::string_view("\0", 1));
    case 'a': return single("\a");
    case 'b': return single("\b");
    case 't':
    case '\t': return single("\t");
    case 'n': return single("\n");
    case 'v': return single("\v");
    case 'f': return single("\f");
    case 'r': return single("\r");
    case 'e': return single("\x1B");
    case ' ': return single(" ");
    case '"': return single("\"");
    case '/': return single("/");
    case '\\': return single("\\");
    case 'N': return single("\xC2\x85");     // NEL
    case '_': return single("\xC2\xA0");     // no-break space
    case 'L': return single("\xE2\x80\xA8"); // line separator
    case 'P': return single("\xE2\x80\xA9"); // paragraph separator
    case 'x': return scalar(2);
    case 'u': return scalar(4);
    case 'U': return scalar(8);
    default: return std::nullopt;
    }
}

// The content of a double-quoted value. .env knows \" \n \r and \\; YAML has its full set of
// escapes. Any other backslash stays as it is, so text written by hand with a lone backslash
// (a Windows path) keeps it.
std::string decodeDoubleQuoted(std::string_view s, bool yaml) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t slash = s.find('\\', i);
        if (slash == std::string_view::npos || slash + 1 >= s.size()) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, slash - i));
        const std::string_view escape = s.substr(slash + 1);
        std::optional<std::size_t> taken;
        if (yaml) {
            taken = decodeYAMLEscape(escape, out);
        } else {
            switch (escape.front()) {
            case '"':
                out += '"';
                taken = 1;
                break;
            case 'n':
                out += '\n';
                taken = 1;
                break;
            case 'r':
                out += '\r';
                taken = 1;
                break;
            case '\\':
                out += '\\';
                taken = 1;
                break;
            default: break;
            }
        }
        if (taken) {
            i = slash + 1 + *taken;
        } else {
            out += '\\';
            i = slash + 1;
        }
    }
    return out;
}

// Position of the first `quote` at or after `from` that is not escaped, or npos. In double quotes a
// backslash escapes the character after it; single quotes know no escapes.
std::size_t closingQuote(std::string_view s, std::size_t from, char quote) {
    if (quote == '\'') return s.find('\'', from);
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

// CR LF and a lone CR become LF; other line breaks stay as they are.
std::string withLineFeeds(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r') {
            out += s[i];
            continue;
        }
        out += '\n';
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
    return out;
}

// The value of a .env line whose raw value is `raw` (a view into `text`). A value that opens a quote
// and has no closing quote on its line runs on over the following lines, as dotenv readers take it,
// up to the first closing quote; that quote must end its line (blanks aside), and `lines` goes on
// after it. Without such a quote the line's own text is the value.
std::string readDotEnvValue(std::string_view text, std::string_view raw, LineReader& lines) {
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return std::string(raw);
    const char quote = raw.front();
    if (closingQuote(raw, 1, quote) == std::string_view::npos) {
        const auto contentStart = static_cast<std::size_t>(raw.data() - text.data()) + 1;
        const std::size_t end = closingQuote(text, contentStart, quote);
        if (end != std::string_view::npos) {
            const std::size_t lineEnd = nextLineBreak(text, end + 1).first;
            const std::string_view rest =
                text.substr(end + 1, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - end - 1);
            if (trimBlanks(rest).empty()) {
                lines.continueAfterLineOf(end + 1);
                std::string content = withLineFeeds(text.substr(contentStart, end - contentStart));
                return quote == '"' ? decodeDoubleQuoted(content, false) : content;
            }
        }
    }
    return EnvTextParser::unquote(raw, EnvTextFormat::dotenv);
}

std::size_t leadingSpaces(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

struct BlockHeader {
    bool folded = false;
    enum class Chomping { clip, strip, keep } chomping = Chomping::clip;
    std::size_t indentation = 0; // 0: found from the first line of the block
};

// "|" or ">", then at most one chomping sign and one indentation digit, then nothing or a comment.
std::optional<BlockHeader> blockHeader(std::string_view raw) {
    if (raw.empty() || (raw[0] != '|' && raw[0] != '>')) return std::nullopt;
    BlockHeader header;
    header.folded = raw[0] == '>';
    bool chompingSeen = false;
    std::size_t i = 1;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if ((c == '+' || c == '-') && !chompingSeen) {
            header.chomping = c == '+' ? BlockHeader::Chomping::keep : BlockHeader::Chomping::strip;
            chompingSeen = true;
        } else if (c >= '1' && c <= '9' && header.indentation == 0) {
            header.indentation = static_cast<std::size_t>(c - '0');
        } else {
            break;
        }
    }
    if (i == raw.size()) return header;
    if (blankAt(raw, i) == 0) return std::nullopt;
    const std::string_view rest = trimBlanks(raw.substr(i));
    if (rest.empty() || rest.front() == '#') return header;
    return std::nullopt;
}

// Reads a YAML block value (`|` literal, `>` folded) from the lines below its key line, which is
// indented by `keyIndentation` spaces. Stops before the first line that is less indented than the
// block, leaving it to the caller.
std::string readBlock(LineReader& lines, std::size_t keyIndentation, const BlockHeader& header) {
    struct BlockLine {
        std::string_view text;
        bool empty;
    };
    std::vector<BlockLine> block;
    bool lastLineEnded = true;
    std::size_t indentation = header.indentation ? keyIndentation + header.indentation : 0;

    LineReader probe = lines;
    for (;;) {
        const LineReader beforeLine = probe;
        std::string_view line;
        if (!probe.next(line)) break;
        if (line.empty() && probe.finished()) break; // the text ended with a line break
        const std::size_t spaces = leadingSpaces(line);
        const std::string_view rest = line.substr(spaces);
        if (rest.empty()) {
            // Spaces beyond the block's own indentation are content; fewer make an empty line.
            if (indentation != 0 && spaces > indentation)
                block.push_back({line.substr(indentation), false});
            else
                block.push_back({{}, true});
        } else if (trimBlanks(rest).empty() && (indentation == 0 || spaces < indentation)) {
            block.push_back({{}, true});
        } else if (indentation == 0) {
            if (spaces <= keyIndentation) {
                probe = beforeLine;
                break;
            }
            indentation = spaces;
            block.push_back({line.substr(indentation), false});
        } else if (spaces >= indentation) {
            block.push_back({line.substr(indentation), false});
        } else {
            probe = beforeLine;
            break;
        }
        lastLineEnded = !probe.finished();
    }
    lines = probe;

    std::size_t trailingEmpty = 0;
    while (!block.empty() && block.back().empty) {
        block.pop_back();
        ++trailingEmpty;
    }
    std::string value;
    if (block.empty()) {
        if (header.chomping == BlockHeader::Chomping::keep) value.assign(trailingEmpty, '\n');
        return value;
    }
    std::size_t i = 0;
    while (block[i].empty) {
        value += '\n';
        ++i;
    }
    for (;;) {
        const std::string_view text = block[i].text;
        value.append(text);
        std::size_t next = i + 1, emptyLines = 0;
        while (next < block.size() && block[next].empty) {
            ++next;
            ++emptyLines;
        }
        if (next >= block.size()) break;
        const std::string_view following = block[next].text;
        const bool foldable = header.folded && !text.empty() && text.front() != ' ' && text.front() != '\t' &&
                              !following.empty() && following.front() != ' ' && following.front() != '\t';
        if (foldable) {
            if (emptyLines == 0)
                value += ' ';
            else
                value.append(emptyLines, '\n');
        } else {
            value.append(emptyLines + 1, '\n');
        }
        i = next;
    }
    const bool endsWithBreak = lastLineEnded || trailingEmpty > 0;
    if (header.chomping != BlockHeader::Chomping::strip && endsWithBreak) value += '\n';
    if (header.chomping == BlockHeader::Chomping::keep) value.append(trailingEmpty, '\n');
    return value;
}

// Hands an entry on unless its value is one of the system's placeholders.
void emit(const EnvTextParser::EntryHandler& onEntry, std::string_view key, std::string value) {
    if (placeholder::isPlaceholder(value)) return;
    const bool secret = isSecretKey(key);
    onEntry(EnvTextEntry{std::string(key), std::move(value), secret});
}

std::vector<EnvTextEntry> collect(const std::function<void(const EnvTextParser::EntryHandler&)>& read) {
    std::vector<EnvTextEntry> entries;
    read([&](EnvTextEntry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

// Whole numbers read as plain digits; other numbers in the shortest form that reads back the same.
std::optional<std::string> numberText(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    if (std::trunc(number) == number && std::fabs(number) < 1e21) {
        if (number == 0) return std::string("0");
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", number);
        return std::string(buffer);
    }
    return Json(number).dump();
}

std::optional<std::string> jsonValueText(const Json& value, const EnvTextPolicy& policy) {
    switch (value.type()) {
    case Json::value_t::string: return value.get_ref<const std::string&>();
    case Json::value_t::boolean: return std::string(value.get<bool>() ? policy.jsonTrue : policy.jsonFalse);
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: return numberText(value.get<double>());
    default: return std::nullopt; // null, arrays and nested objects have no single value
    }
}

} // namespace

bool isSecretKey(std::string_view key) {
    // One pass over the key, trying only the keywords that start with the character at hand: each
    // character maps to the set of keywords (one bit per keyword) that start with it.
    static_assert(secretKeywords.size() <= 16);
    static constexpr std::array<std::uint16_t, 256> keywordsStartingWith = [] {
        std::array<std::uint16_t, 256> table{};
        for (std::size_t k = 0; k < secretKeywords.size(); ++k)
            table[static_cast<unsigned char>(secretKeywords[k].front())] |= static_cast<std::uint16_t>(1u << k);
        return table;
    }();
    const auto containsKeyword = [](std::string_view lower) {
        for (std::size_t i = 0; i < lower.size(); ++i) {
            for (unsigned bits = keywordsStartingWith[static_cast<unsigned char>(lower[i])]; bits != 0; bits &= bits - 1) {
                const std::string_view word = secretKeywords[static_cast<std::size_t>(std::countr_zero(bits))];
                if (word.size() > lower.size() - i) continue;
                std::size_t n = 1;
                while (n < word.size() && word[n] == lower[i + n]) ++n;
                if (n == word.size()) return true;
            }
        }
        return false;
    };
    // Keys are short and almost always ASCII: lower-case them on the stack.
    char buffer[128];
    if (key.size() <= sizeof buffer && text::isAscii(key)) {
        std::transform(key.begin(), key.end(), buffer,
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        return containsKeyword(std::string_view(buffer, key.size()));
    }
    return containsKeyword(text::lowercased(key));
}

bool isEnvNameStart(char c) { return isNameStart(c); }

bool isEnvName(std::string_view key) {
    return !key.empty() && isNameStart(key.front()) && std::all_of(key.begin() + 1, key.end(), isNameChar);
}

EnvTextFormat EnvTextParser::detectFormat(std::string_view input) const {
    const std::string_view text = withoutByteOrderMark(input);
    if (looksLikeJSONObject(text)) return EnvTextFormat::json;

    std::size_t dotEnvLines = 0, yamlLines = 0;
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view trimmed = trimBlanks(line);
        if (isSkippedLine(trimmed)) continue;
        if (const auto match = matchDotEnvLine(trimmed)) {
            if (policy_.detection == EnvTextPolicy::Detection::anyDotEnvLine) return EnvTextFormat::dotenv;
            ++dotEnvLines;
            // The lines of a quoted value that runs over several lines are not lines of their own.
            readDotEnvValue(text, match->rawValue, lines);
        } else if (matchYAMLLine(trimmed)) {
            ++yamlLines;
        }
    }
    if (policy_.detection == EnvTextPolicy::Detection::anyDotEnvLine) return EnvTextFormat::yaml;
    if (yamlLines < dotEnvLines) return EnvTextFormat::dotenv;
    return yamlLines > 0 ? EnvTextFormat::yaml : EnvTextFormat::unknown;
}

void EnvTextParser::parse(std::string_view text, const EntryHandler& onEntry) const {
    switch (detectFormat(text)) {
    case EnvTextFormat::json: return readJSON(text, onEntry);
    case EnvTextFormat::yaml: return readYAML(text, onEntry);
    case EnvTextFormat::dotenv:
    case EnvTextFormat::unknown: break;
    }
    readDotEnv(text, onEntry);
}

std::vector<EnvTextEntry> EnvTextParser::parse(std::string_view text) const {
    return collect([&](const EntryHandler& onEntry) { parse(text, onEntry); });
}

std::vector<EnvTextEntry> EnvTextParser::parseJSON(std::string_view text) const {
    return collect([&](const EntryHandler& onEntry) { readJSON(text, onEntry); });
}

std::vector<EnvTextEntry> EnvTextParser::parseDotEnv(std::string_view text) const {
    return collect([&](const EntryHandler& onEntry) { readDotEnv(text, onEntry); });
}

std::vector<EnvTextEntry> EnvTextParser::parseYAML(std::string_view text) const {
    return collect([&](const EntryHandler& onEntry) { readYAML(text, onEntry); });
}

void EnvTextParser::readJSON(std::string_view input, const EntryHandler& onEntry) const {
    const std::string_view text = withoutByteOrderMark(input);
    const Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return;

    struct Member {
        std::string order;
        const std::string* key;
        const Json* value;
    };
    std::vector<Member> members;
    members.reserve(document.size());
    const bool canonical = policy_.jsonKeyOrder == EnvTextPolicy::JSONKeyOrder::canonicalScalars;
    for (const auto& [key, value] : document.items()) {
        // The reader keeps members in UTF-8 byte order, which is code point order; ASCII keys are
        // already in NFC.
        members.push_back({canonical && !text::isAscii(key) ? text::nfc(key) : key, &key, &value});
    }
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.order < b.order; });

    for (const Member& member : members) {
        if (auto value = jsonValueText(*member.value, policy_)) emit(onEntry, *member.key, std::move(*value));
    }
}

void EnvTextParser::readDotEnv(std::string_view input, const EntryHandler& onEntry) {
    const std::string_view text = withoutByteOrderMark(input);
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view trimmed = trimBlanks(line);
        if (isSkippedLine(trimmed)) continue;
        const auto match = matchDotEnvLine(trimmed);
        if (!match) continue;
        emit(onEntry, match->key, readDotEnvValue(text, match->rawValue, lines));
    }
}

void EnvTextParser::readYAML(std::string_view input, const EntryHandler& onEntry) {
    const std::string_view text = withoutByteOrderMark(input);
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view trimmed = trimBlanks(line);
        if (isSkippedLine(trimmed)) continue;
        const auto match = matchYAMLLine(trimmed);
        if (!match) continue;
        if (const auto header = blockHeader(match->rawValue)) {
            emit(onEntry, match->key, readBlock(lines, leadingSpaces(line), *header));
        } else {
            emit(onEntry, match->key, unquote(match->rawValue, EnvTextFormat::yaml));
        }
    }
}

std::string EnvTextParser::unquote(std::string_view raw, EnvTextFormat format) {
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        return decodeDoubleQuoted(raw.substr(1, raw.size() - 2), format == EnvTextFormat::yaml);
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') return std::string(raw.substr(1, raw.size() - 2));
    return std::string(raw);
}

} // namespace tolvo
