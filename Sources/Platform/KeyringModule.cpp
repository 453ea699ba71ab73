#include "Platform/KeyringModule.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <string>

#include "Platform/AppGroupContainer.hpp"

namespace tolvo::platform {

namespace {

// Set by the build: the module's path relative to the folder of the program's binary.
constexpr const char* secretServiceModuleFromBinary = TOLVO_SECRET_SERVICE_MODULE;

// `reason` names the library: dlerror's messages start with its path.
void reportNotLoaded(const std::string& reason) {
    std::fprintf(stderr, "tolvo: the keyring library was not loaded (%s); secrets are kept in the encrypted file only\n",
                 reason.c_str());
}

} // namespace

std::filesystem::path secretServiceModulePath() {
    const auto folder = executableDirectory();
    if (!folder) return {};
    return (*folder / secretServiceModuleFromBinary).lexically_normal();
}

std::unique_ptr<Keyring> loadKeyringModule(const std::filesystem::path& path) {
    // Only an absolute path: dlopen would look a bare name up in LD_LIBRARY_PATH and the system's
    // library folders, and a relative path in the working folder.
    if (!path.is_absolute()) {
        reportNotLoaded(path.string() + ": not an absolute path");
        return nullptr;
    }
    // Not RTLD_DEEPBIND: the sanitizers' runtime refuses it. RTLD_LOCAL keeps GLib's symbols out of
    // the program's own lookups.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = ::dlerror();
        reportNotLoaded(error ? error : path.string() + ": cannot be loaded");
        return nullptr;
    }
    using Entry = decltype(&tolvo_keyring_module_create_v2);
    auto* entry = reinterpret_cast<Entry>(::dlsym(module, keyringModuleEntryName));
    if (entry == nullptr) {
        reportNotLoaded(path.string() + ": no matching entry point");
        return nullptr;
    }
    std::unique_ptr<Keyring> keyring(entry());
    if (!keyring) reportNotLoaded(path.string() + ": it made no keyring");
    return keyring;
}

} // namespace tolvo::platform
