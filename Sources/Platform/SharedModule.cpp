#include "Platform/SharedModule.hpp"

#include <dlfcn.h>

#include "Platform/AppGroupContainer.hpp"

namespace tolvo::platform {

namespace {

// Set by the build: the module folder relative to the folder of the program's binary.
constexpr const char* modulesFromBinary = TOLVO_MODULES_FROM_BINARY;

} // namespace

std::filesystem::path moduleBesideBinary(std::string_view fileName) {
    const auto folder = executableDirectory();
    if (!folder) return {};
    return (*folder / modulesFromBinary / fileName).lexically_normal();
}

ModuleEntry loadModuleEntry(const std::filesystem::path& path, const char* entryName) {
    // Only an absolute path: dlopen would look a bare name up in LD_LIBRARY_PATH and the system's
    // library folders, and a relative path in the working folder.
    if (!path.is_absolute()) return {nullptr, path.string() + ": not an absolute path"};
    // Not RTLD_DEEPBIND: the sanitizers' runtime refuses it. RTLD_LOCAL keeps what the module brings
    // along out of the program's own lookups.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror's messages start with the library's path.
        const char* error = ::dlerror();
        return {nullptr, error ? std::string(error) : path.string() + ": cannot be loaded"};
    }
    void* entry = ::dlsym(module, entryName);
    if (entry == nullptr) return {nullptr, path.string() + ": no matching entry point"};
    return {entry, {}};
}

} // namespace tolvo::platform
