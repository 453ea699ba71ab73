#include "TolvoCore/Common/JsonWriter.hpp"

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
    case nlohmann::json::value_t::string:
        appendJsonString(out, value.get_ref<const std::string&>(), slashes);
        break;
    case nlohmann::json::value_t::number_float: {
        // A whole number is written without its ".0", like any other whole number.
        std::string number = value.dump();
        if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
        out += number;
        break;
    }
    default:
        out += value.dump();
        break;
    }
}

} // namespace

void appendJsonString(std::string& out, std::string_view utf8, JsonSlashes slashes) {
    // Text that is not UTF-8 is refused with the library's own exception, as its writer refuses it.
    if (!text::isValidUtf8(utf8)) (void)nlohmann::json(std::string(utf8)).dump();
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/':
            if (slashes == JsonSlashes::escaped) out += '\\';
            out += '/';
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0x0F];
                out += hex[c & 0x0F];
            } else {
                out += c;
            }
            break;
        }
    }
    out += '"';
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
