// The entry point through which the programs get the Secret Service keyring from this library.
#include "Platform/KeyringModule.hpp"
#include "SecretService/SecretServiceKeyring.hpp"

extern "C" __attribute__((visibility("default"))) tolvo::platform::Keyring* tolvo_keyring_module_create_v2() noexcept {
    try {
        return new tolvo::platform::SecretServiceKeyring();
    } catch (...) {
        return nullptr;
    }
}
