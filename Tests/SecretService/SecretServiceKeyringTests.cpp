#include <chrono>

#include <gtest/gtest.h>

#include "SecretService/SecretServiceKeyring.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TemporaryFolder.hpp"

using tolvo::KeychainService;
using tolvo::SecureStorage;
using tolvo::Uuid;
using tolvo::platform::KeyringStatus;
using tolvo::platform::SecretServiceKeyring;

// The test program runs without a session bus (see TestMain), as tolvo-mcp may on a headless machine.
TEST(SecretServiceKeyringWithoutBus, FailsAtOnceRemembersItAndSavesGoToTheFile) {
    SecretServiceKeyring keyring;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keyring.store("service", "account", "label", "secret"), KeyringStatus::unavailable);
    // Far below the two-second limit: nothing waited for a service that cannot be there.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(keyring.isUnavailable());
    EXPECT_EQ(keyring.lookup("service", "account").status, KeyringStatus::unavailable);
    EXPECT_EQ(keyring.remove("service", "account"), KeyringStatus::unavailable);
    EXPECT_EQ(keyring.contains("service", "account"), KeyringStatus::unavailable);
    EXPECT_EQ(keyring.accounts("service").status, KeyringStatus::unavailable);

    tolvo::testing::TemporaryFolder container;
    SecureStorage storage(container.path());
    KeychainService keychain(keyring, storage);
    const Uuid id = Uuid::random();
    keychain.save("value", id);
    EXPECT_EQ(keychain.retrieve(id), "value");
    EXPECT_TRUE(keychain.exists(id));
}
