#include "Platform/SharedModule.hpp"

#include "Platform/AppGroupContainer.hpp"
#include "Platform/SharedLibrary.hpp"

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
    try {
        return {SharedLibrary::openModule(path).symbol(entryName), {}};
    } catch (const SharedLibraryError& error) {
        return {nullptr, error.what()};
    }
}

} // namespace tolvo::platform
