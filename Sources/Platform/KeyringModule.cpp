#include "Platform/KeyringModule.hpp"

#include <cstdio>
#include <string>

#include "Platform/SharedModule.hpp"

namespace tolvo::platform {

namespace {

// Set by the build: the module's file name.
constexpr const char* secretServiceModuleName = TOLVO_SECRET_SERVICE_MODULE;

// `reason` names the library.
void reportNotLoaded(const std::string& reason) {
    std::fprintf(stderr, "tolvo: the keyring library was not loaded (%s); secrets are kept in the encrypted file only\n",
                 reason.c_str());
}

} // namespace

std::filesystem::path secretServiceModulePath() { return moduleBesideBinary(secretServiceModuleName); }

std::unique_ptr<Keyring> loadKeyringModule(const std::filesystem::path& path) {
    const ModuleEntry found = loadModuleEntry(path, keyringModuleEntryName);
    if (found.address == nullptr) {
        reportNotLoaded(found.failure);
        return nullptr;
    }
    using Entry = decltype(&tolvo_keyring_module_create_v2);
    std::unique_ptr<Keyring> keyring(reinterpret_cast<Entry>(found.address)());
    if (!keyring) reportNotLoaded(path.string() + ": it made no keyring");
    return keyring;
}

} // namespace tolvo::platform
