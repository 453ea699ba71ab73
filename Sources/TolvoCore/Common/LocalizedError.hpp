#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tolvo {

// Base of the system's typed errors. Each error family is one exception type deriving from this,
// carrying an `enum class` case and its payload; the user-facing message is the description, which
// screens show in alerts and the MCP server passes on as the JSON-RPC error message.
class LocalizedError : public std::runtime_error {
public:
    explicit LocalizedError(const std::string& description, std::optional<std::string> recoverySuggestion = std::nullopt)
        : std::runtime_error(description), recoverySuggestion_(std::move(recoverySuggestion)) {}

    std::string errorDescription() const { return what(); }
    const std::optional<std::string>& recoverySuggestion() const { return recoverySuggestion_; }

private:
    std::optional<std::string> recoverySuggestion_;
};

} // namespace tolvo
