/*
 * Writes a nlohmann::json value as indented text. writeValue recurses, and writeContainer puts
 * each element of an object or array on its own line, two spaces deeper than its bracket, with an
 * object's members written as key " : " value. Strings are escaped by nlohmann, with every "/"
 * escaped as well, and a float that dumps with a trailing ".0" loses it.
 */
#include "Tolvo/PrettyPrintedJson.hpp"

namespace tolvo::app {

namespace {

constexpr int indentStep = 2;

void writeIndent(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent), ' '); }

void writeString(std::string& out, const std::string& text) {
    const std::string quoted = nlohmann::json(text).dump();
    for (const char c : quoted) {
        // Each slash gets a backslash before it, so "a/b" is written "a\/b".
        if (c == '/') out += '\\';
        out += c;
    }
}

void writeValue(std::string& out, const nlohmann::json& value, int indent);

template <typename Elements, typename WriteElement>
void writeContainer(std::string& out, char open, char close, const Elements& elements, int indent, WriteElement write) {
    out += open;
    out += '\n';
    bool first = true;
    for (const auto& element : elements) {
        if (!first) out += ",\n";
        first = false;
        writeIndent(out, indent + indentStep);
        write(element);
    }
    out += '\n';
    writeIndent(out, indent);
    out += close;
}

void writeValue(std::string& out, const nlohmann::json& value, int indent) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        // nlohmann's object keeps its members sorted by key.
        writeContainer(out, '{', '}', value.items(), indent, [&](const auto& member) {
            writeString(out, member.key());
            out += " : ";
            writeValue(out, member.value(), indent + indentStep);
        });
        break;
    case nlohmann::json::value_t::array:
        writeContainer(out, '[', ']', value, indent, [&](const nlohmann::json& element) {
            writeValue(out, element, indent + indentStep);
        });
        break;
    case nlohmann::json::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        break;
    case nlohmann::json::value_t::number_float: {
        // A whole number is written without its ".0", like any other whole number.
        std::string number = value.dump();
        // 2.0 dumps as "2.0" and is written 2; 2.5 is written unchanged.
        if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
        out += number;
        break;
    }
    default:
        // Integers, booleans and null are written as nlohmann dumps them.
        out += value.dump();
        break;
    }
}

} // namespace

std::string prettyPrintedJson(const nlohmann::json& value) {
    std::string out;
    writeValue(out, value, 0);
    return out;
}

} // namespace tolvo::app
