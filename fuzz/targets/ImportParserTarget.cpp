#include "FuzzTargets.hpp"

#include <string_view>

#include "TolvoCore/Common/Placeholders.hpp"
#include "TolvoCore/Services/EnvTextParser.hpp"
#include "tolvomcp/MCPEnvParser.hpp"

namespace tolvo::fuzz {

namespace {

bool isName(std::string_view key) {
    if (key.empty()) return false;
    const auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!start(key.front())) return false;
    for (char c : key.substr(1))
        if (!start(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

void check(const std::vector<EnvTextEntry>& entries, bool namesOnly) {
    for (const EnvTextEntry& entry : entries) {
        if (namesOnly && !isName(entry.key)) fail("a .env or YAML key that is not a name");
        if (placeholder::isPlaceholder(entry.value)) fail("a placeholder value was not skipped");
        if (entry.isSecret != isSecretKey(entry.key)) fail("the secret flag does not follow the key");
    }
}

} // namespace

int importParser(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const EnvTextPolicy policy : {EnvTextPolicy::importTool(), EnvTextPolicy::pasteSheet()}) {
        const EnvTextParser parser(policy);
        const EnvTextFormat format = parser.detectFormat(text);
        if (policy.detection == EnvTextPolicy::Detection::anyDotEnvLine && format == EnvTextFormat::unknown)
            fail("the import tool's detection gave unknown");
        const auto entries = parser.parse(text);
        switch (format) {
        case EnvTextFormat::json:
            check(entries, false);
            if (entries != parser.parseJSON(text)) fail("parse differs from the JSON reader");
            break;
        case EnvTextFormat::yaml:
            check(entries, true);
            if (entries != parser.parseYAML(text)) fail("parse differs from the YAML reader");
            break;
        case EnvTextFormat::dotenv:
        case EnvTextFormat::unknown:
            check(entries, true);
            if (entries != parser.parseDotEnv(text)) fail("parse differs from the .env reader");
            break;
        }
        // The readers the detection did not choose must cope with the text too.
        check(parser.parseYAML(text), true);
        check(parser.parseDotEnv(text), true);
        check(parser.parseJSON(text), false);
    }
    const auto variables = server::MCPEnvParser::parse(text);
    if (variables.size() != EnvTextParser(EnvTextPolicy::importTool()).parse(text).size())
        fail("the server's parser differs from the import tool's policy");
    // A raw value as a line holds it, in both formats.
    const std::string_view line = text.substr(0, text.find('\n'));
    EnvTextParser::unquote(line, EnvTextFormat::dotenv);
    EnvTextParser::unquote(line, EnvTextFormat::yaml);
    return 0;
}

} // namespace tolvo::fuzz
