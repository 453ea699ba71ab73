#pragma once

#include <filesystem>

#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace tolvo::app::testing {

// A keychain service over a keyring in memory and a secrets file in a private folder of its own.
struct MemoryKeychain {
    MemoryKeychain() : secureStorage(makePrivateFolder(folder.path() / "container")), keychain(keyring, secureStorage) {}

    static std::filesystem::path makePrivateFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    tolvo::testing::TemporaryFolder folder;
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage;
    KeychainService keychain;
};

} // namespace tolvo::app::testing
