#pragma once

#include <filesystem>
#include <memory>

#include "Platform/Keyring.hpp"

// The entry point of a keyring module: a new keyring, owned by the caller, who deletes it through
// Keyring's virtual destructor; nullptr when it cannot be made. The version in the name keeps a module
// left over from another build, whose Keyring may differ, from being called: it is refused as missing.
extern "C" tolvo::platform::Keyring* tolvo_keyring_module_create_v2() noexcept;

namespace tolvo::platform {

inline constexpr const char* keyringModuleEntryName = "tolvo_keyring_module_create_v2";

// Where this program's Secret Service module is: at a fixed place beside the program's own binary
// (found through /proc/self/exe, so neither the working folder nor the environment can redirect it).
// Empty when the binary cannot be located.
std::filesystem::path secretServiceModulePath();

// Loads the keyring module at `path` and makes its keyring; nullptr when the module is missing, does
// not load or has no matching entry point (the reason goes to stderr). A loaded module stays loaded for
// the life of the process: GLib, which the Secret Service module brings along, cannot be unloaded.
std::unique_ptr<Keyring> loadKeyringModule(const std::filesystem::path& path);

} // namespace tolvo::platform
