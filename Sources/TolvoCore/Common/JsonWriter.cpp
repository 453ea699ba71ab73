#include "TolvoCore/Common/JsonWriter.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace {

constexpr int indentStep = 2;

void writeIndent(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent), ' '); }

template <typename Elements, typename WriteElement>
void writeContainer(std::string& out, char open, char close, const Elements& elements, int indent, WriteElement writeElement) {
    out += open;
    out += '\n';
    bool first = true;
    for (const auto& element : elements) {
        if (!first) out += ",\n";
        first = false;
        writeIndent(out, indent + indentStep);
        writeElement(element);
    }
    out += '\n';
    writeIndent(out, indent);
    out += close;
}

void writeValue(std::string& out, const nlohmann::json& value, int indent, JsonSlashes slashes) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        writeContainer(out, '{', '}', value.items(), indent, [&](const auto& member) {
            appendJsonString(out, member.key(), slashes);
            out += " : ";
            writeValue(out, member.value(), indent + indentStep, slashes);
        });
        break;
    case nlohmann::json::value_t::array:
        writeContainer(out, '[', ']', value, indent,
                       [&](const nlohmann::json& element) { writeValue(out, element, indent + indentStep, slashes); });
        break;
    case nlohmann::json::value_t::string: appendJsonString(out, value.get_ref<const std::string&>(), slashes); break;
    case nlohmann::json::value_t::number_float: {
        // A whole number is written without its ".0", like any other whole number.
        std::string number = value.dump();
        if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
        out += number;
        break;
    }
    default: out += value.dump(); break;
    }
}

} // namespace

namespace {

// Extra bytes each byte takes beyond itself: 1 for the short escapes (and "/" when escaped), 5 for
// the other control characters (\u00xx).
constexpr std::array<std::uint8_t, 256> escapeExtra(JsonSlashes slashes) {
    std::array<std::uint8_t, 256> extra{};
    for (int c = 0; c < 0x20; ++c) extra[c] = 5;
    for (const unsigned char c : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) extra[c] = 1;
    if (slashes == JsonSlashes::escaped) extra['/'] = 1;
    return extra;
}
constexpr auto extraAsIs = escapeExtra(JsonSlashes::asIs);
constexpr auto extraEscaped = escapeExtra(JsonSlashes::escaped);

const std::array<std::uint8_t, 256>& extraFor(JsonSlashes slashes) {
    return slashes == JsonSlashes::escaped ? extraEscaped : extraAsIs;
}

// Whether any of the eight bytes of `word` needs escaping.
constexpr bool needsEscape(std::uint64_t word, JsonSlashes slashes) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto hasZero = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    const bool control = ((word - ones * 0x20) & ~word & highs) != 0;
    return control || hasZero(word ^ (ones * '"')) || hasZero(word ^ (ones * '\\')) ||
           (slashes == JsonSlashes::escaped && hasZero(word ^ (ones * '/')));
}

// The length of the leading part of `text` that needs no escaping, found eight bytes at a time: long
// texts (secret values, exported files) rarely hold anything to escape.
std::size_t plainPrefix(std::string_view text, JsonSlashes slashes) {
    const auto& extra = extraFor(slashes);
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (needsEscape(word, slashes)) break;
    }
    while (i < text.size() && extra[static_cast<unsigned char>(text[i])] == 0) ++i;
    return i;
}

} // namespace

std::size_t jsonStringSize(std::string_view utf8, JsonSlashes slashes) {
    const auto& extra = extraFor(slashes);
    std::size_t size = utf8.size() + 2;
    for (std::size_t i = plainPrefix(utf8, slashes); i < utf8.size(); ++i) size += extra[static_cast<unsigned char>(utf8[i])];
    return size;
}

void appendUtf8JsonString(std::string& out, std::string_view utf8, JsonSlashes slashes) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto& extra = extraFor(slashes);
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = plainPrefix(utf8, slashes); i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (extra[c] == 0) continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        out += '\\';
        switch (c) {
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        case '"':
        case '\\':
        case '/': out += static_cast<char>(c); break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
            break;
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

void appendJsonString(std::string& out, std::string_view utf8, JsonSlashes slashes) {
    // Text that is not UTF-8 is refused with the library's own exception, as its writer refuses it.
    if (!text::isValidUtf8(utf8)) (void)nlohmann::json(std::string(utf8)).dump();
    appendUtf8JsonString(out, utf8, slashes);
}

std::string prettyPrintedJson(const nlohmann::json& value, JsonSlashes slashes) {
    std::string out;
    writeValue(out, value, 0, slashes);
    return out;
}

std::string prettyPrintedJson(const JsonTextMembers& members, JsonSlashes slashes) {
    std::string out;
    writeContainer(out, '{', '}', members, 0, [&](const auto& member) {
        appendJsonString(out, member.first, slashes);
        out += " : ";
        appendJsonString(out, member.second, slashes);
    });
    return out;
}

} // namespace tolvo
