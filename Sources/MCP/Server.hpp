#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvo::mcp {

// Name and version a server announces in its "serverInfo".
struct Implementation {
    std::string name;
    std::string version;
};

// An MCP server over JSON-RPC 2.0, kept free of any I/O: one message line in, at most one line out.
// It answers "initialize" and "ping" itself, sends every other request to the handler registered for
// its method and never answers notifications. Requests are served before "initialize" as well.
class Server {
public:
    // Takes the request's "params" (an empty object when the request had none) and returns the
    // "result" object. An MCPError thrown here becomes that error; any other exception an internal
    // error carrying its description.
    using Handler = std::function<nlohmann::json(const nlohmann::json& params)>;

    // Newest first: an "initialize" asking for a revision not listed gets the newest.
    static constexpr std::array<std::string_view, 4> supportedProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                                  "2024-11-05"};

    Server(Implementation info, std::optional<std::string> instructions, nlohmann::json capabilities);

    // Registers the handler of one request method; "initialize" and "ping" belong to the server.
    Server& registerHandler(std::string method, Handler handler);

    // One line of input (without its line feed) to the line to write back, if any (without a line
    // feed). Blank lines and notifications give none; nothing here throws.
    std::optional<std::string> handleLine(std::string_view line);

    // The same for a message that is already parsed.
    std::optional<nlohmann::json> handleMessage(const nlohmann::json& message);

    // A message as one line of JSON: keys sorted, "/" unescaped, UTF-8 written as is with invalid
    // bytes replaced by U+FFFD, so encoding can never fail.
    static std::string encode(const nlohmann::json& message);

private:
    nlohmann::json initializeResult(const nlohmann::json& params) const;
    nlohmann::json dispatch(const std::string& method, const nlohmann::json& params);

    Implementation info_;
    std::optional<std::string> instructions_;
    nlohmann::json capabilities_;
    std::map<std::string, Handler, std::less<>> handlers_;
};

} // namespace tolvo::mcp
