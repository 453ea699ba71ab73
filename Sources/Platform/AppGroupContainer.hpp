#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tolvo::platform {

// The user's home folder: HOME from the environment, the account database only when HOME is unset.
std::filesystem::path homeDirectory();

// The folder of the running program (from /proc/self/exe, never the working folder or the
// environment), or none when it cannot be read.
std::optional<std::filesystem::path> executableDirectory();

// The shared folder of an app group, $HOME/.local/share/<group>/, created mode 0700 on first use.
// Every program of the system resolves the same folder from HOME alone, because assistants start
// tolvo-mcp with a filtered environment (XDG variables may be missing there).
// None when the folder cannot be created, is not a directory, or belongs to another user.
std::optional<std::filesystem::path> appGroupContainer(std::string_view groupIdentifier);

} // namespace tolvo::platform
