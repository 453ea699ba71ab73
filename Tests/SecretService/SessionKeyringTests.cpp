// Runs under with-secret-service.sh: a private session bus with an unlocked gnome-keyring. Unlike the
// other programs there, this one does not link the Secret Service library: it gets the keyring as the
// programs do.
#include <algorithm>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/KeyringModule.hpp"
#include "Platform/SessionKeyring.hpp"
#include "MappedFiles.hpp"

using tolvo::testing::isMapped;
using namespace tolvo::platform;

namespace {
constexpr const char* service = "com.mossgatelabs.tolvo.secrets";
}

TEST(SecretServiceSessionKeyring, LoadsTheSecretServiceLibraryOnFirstUseAndRoundTripsASecretThroughIt) {
    const std::string module = secretServiceModulePath().filename().string();
    ASSERT_FALSE(module.empty());
    const std::string account = "session-keyring-" + std::to_string(::getpid());

    SessionKeyring keyring;
    // Making the keyring loads nothing yet.
    EXPECT_FALSE(isMapped(module));
    EXPECT_FALSE(isMapped("libsecret-1"));

    ASSERT_EQ(keyring.store(service, account, "label", "kept in the keyring"), KeyringStatus::success);
    EXPECT_TRUE(isMapped(module));
    EXPECT_TRUE(isMapped("libsecret-1"));
    const KeyringLookup found = keyring.lookup(service, account);
    EXPECT_EQ(found.status, KeyringStatus::success);
    EXPECT_EQ(found.secret, "kept in the keyring");
    EXPECT_EQ(keyring.contains(service, account), KeyringStatus::success);
    const KeyringAccounts listed = keyring.accounts(service);
    EXPECT_EQ(listed.status, KeyringStatus::success);
    EXPECT_EQ(std::count(listed.accounts.begin(), listed.accounts.end(), account), 1);

    // A second keyring shares the loaded library and reads the same item from the service.
    SessionKeyring other;
    EXPECT_EQ(other.lookup(service, account).secret, "kept in the keyring");

    EXPECT_EQ(keyring.remove(service, account), KeyringStatus::success);
    EXPECT_EQ(other.lookup(service, account).status, KeyringStatus::itemNotFound);
    EXPECT_EQ(keyring.contains(service, account), KeyringStatus::itemNotFound);
}
