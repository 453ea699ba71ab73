#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The app group whose shared container holds the store, the secrets and the global links.
inline constexpr std::string_view appGroupIdentifier = "group.com.mossgatelabs.tolvo";

// Process identities: each program sets its own first thing in main().
namespace bundle {
inline constexpr std::string_view applicationIdentifier = "com.mossgatelabs.tolvo";
inline constexpr std::string_view mcpServerIdentifier = "com.mossgatelabs.tolvo.mcp";
inline constexpr std::string_view commandLineToolIdentifier = "com.mossgatelabs.tolvo.cli";
} // namespace bundle

// The identity of the running program; none until a program sets one.
class ProcessIdentity {
public:
    static void setBundleIdentifier(std::optional<std::string> identifier);
    static std::optional<std::string> bundleIdentifier();
};

// True for the separate command-line tool, which is also what a process without an identity is
// taken to be. The comparison is exact: another letter case or a suffix is some other program.
bool isRunningAsCLI();

} // namespace tolvo
