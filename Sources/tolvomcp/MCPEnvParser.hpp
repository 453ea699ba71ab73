#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo {
struct EnvTextEntry;
}

namespace tolvo::server {

// One key/value pair of an import_env text. The secret flag follows from the key alone and is fixed
// when the value is made.
class MCPParsedVariable {
public:
    MCPParsedVariable(std::string key, std::string value);

    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }
    bool isSecret() const { return isSecret_; }

    friend bool operator==(const MCPParsedVariable&, const MCPParsedVariable&) = default;

private:
    friend class MCPEnvParser;
    explicit MCPParsedVariable(EnvTextEntry&& entry);

    std::string key_;
    std::string value_;
    bool isSecret_;
};

// Reads the .env, JSON or YAML text that an assistant passes to import_env. Braces around the whole
// text make it JSON; otherwise a single .env-style line makes it .env, and anything else is read as
// YAML. Never throws: text it cannot read gives fewer entries or none.
class MCPEnvParser {
public:
    MCPEnvParser() = delete;

    static std::vector<MCPParsedVariable> parse(std::string_view text);
};

} // namespace tolvo::server
