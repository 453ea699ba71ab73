#include "tolvomcp/MCPEnvParser.hpp"

#include "TolvoCore/Services/EnvTextParser.hpp"

namespace tolvo::server {

MCPParsedVariable::MCPParsedVariable(std::string key, std::string value)
    : key_(std::move(key)), value_(std::move(value)), isSecret_(isSecretKey(key_)) {}

MCPParsedVariable::MCPParsedVariable(EnvTextEntry&& entry)
    : key_(std::move(entry.key)), value_(std::move(entry.value)), isSecret_(entry.isSecret) {}

std::vector<MCPParsedVariable> MCPEnvParser::parse(std::string_view text) {
    static constexpr EnvTextParser parser(EnvTextPolicy::importTool());
    std::vector<MCPParsedVariable> variables;
    parser.parse(text, [&](EnvTextEntry&& entry) { variables.push_back(MCPParsedVariable(std::move(entry))); });
    return variables;
}

} // namespace tolvo::server
