#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvo::platform {

// Where the programs' module named `fileName` is: in the module folder at a fixed place beside the
// program's own binary (found through /proc/self/exe, so neither the working folder nor the
// environment can redirect it). Empty when the binary cannot be located.
std::filesystem::path moduleBesideBinary(std::string_view fileName);

// What opening a module gave: the address of its entry point, or why there is none.
struct ModuleEntry {
    void* address = nullptr;
    std::string failure; // names the module's path; empty when `address` is set
};

// Loads the shared module at `path` and finds its entry point `entryName`. A loaded module stays loaded
// for the life of the process: what it brings along (GLib, Qt's plugins) cannot be unloaded safely.
ModuleEntry loadModuleEntry(const std::filesystem::path& path, const char* entryName);

} // namespace tolvo::platform
