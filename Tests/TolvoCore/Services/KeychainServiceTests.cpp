#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TemporaryFolder.hpp"

namespace fs = std::filesystem;
using tolvo::KeychainError;
using tolvo::KeychainService;
using tolvo::SecureStorage;
using tolvo::SecureStorageError;
using tolvo::Uuid;
using tolvo::platform::KeyringStatus;
using tolvo::platform::MemoryKeyring;
using Operation = MemoryKeyring::Operation;

namespace {

constexpr std::string_view service = "com.mossgatelabs.tolvo.secrets";

class KeychainServiceTest : public ::testing::Test {
protected:
    tolvo::testing::TemporaryFolder folder;
    MemoryKeyring keyring;
    SecureStorage storage{folder.path()};
    KeychainService keychain{keyring, storage};

    std::optional<std::string> inKeyring(const Uuid& id) { return keyring.secret(service, id.uuidString()); }
    std::optional<std::string> inFile(const Uuid& id) {
        SecureStorage reader(folder.path());
        try {
            return reader.retrieve(id);
        } catch (const SecureStorageError&) {
            return std::nullopt;
        }
    }
};

} // namespace

TEST(KeychainError, Descriptions) {
    EXPECT_EQ(KeychainError::unexpectedStatus(-25308).errorDescription(), "Keychain error: -25308");
    EXPECT_EQ(KeychainError::unexpectedStatus(7).errorDescription(), "Keychain error: 7");
    EXPECT_EQ(KeychainError::duplicateItem().errorDescription(), "Item already exists in Keychain");
    EXPECT_EQ(KeychainError::itemNotFound().errorDescription(), "Item not found in Keychain");
    EXPECT_EQ(KeychainError::invalidData().errorDescription(), "Invalid data format");
    EXPECT_EQ(KeychainError::unexpectedStatus(-1).status(), -1);
}

TEST_F(KeychainServiceTest, SaveWritesKeyringItemUnderUpperCaseAccountAndTheFile) {
    const Uuid id = Uuid::random();
    keychain.save("s3cret", id);
    keychain.save("second", id);
    EXPECT_EQ(inKeyring(id), "second");
    EXPECT_EQ(keyring.itemCount(), 1u);
    const auto label = keyring.label(service, id.uuidString());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->find("second"), std::string::npos);
    EXPECT_EQ(inFile(id), "second");
    EXPECT_TRUE(keychain.exists(id));
    EXPECT_EQ(keychain.retrieve(id), "second");
}

TEST_F(KeychainServiceTest, KeyringFailuresAreSilentAndTheFileServes) {
    const Uuid id = Uuid::random();
    keyring.setUnavailable(true);
    keychain.save("v", id);
    EXPECT_EQ(inFile(id), "v");
    EXPECT_EQ(keychain.retrieve(id), "v");
    EXPECT_TRUE(keychain.exists(id));
    keychain.remove(id);
    EXPECT_FALSE(inFile(id));
}

TEST_F(KeychainServiceTest, RetrievePrefersTheKeyringAndFallsBackToTheFile) {
    const Uuid id = Uuid::random();
    keychain.save("file", id);
    keyring.plant(service, id.uuidString(), "keyring");
    EXPECT_EQ(keychain.retrieve(id), "keyring");

    // Failing, undecodable or removed keyring items all leave the file's value.
    keyring.failNext(Operation::lookup, KeyringStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.retrieve(id), "file");
    keyring.plant(service, id.uuidString(), "\xff\xfe");
    EXPECT_EQ(keychain.retrieve(id), "file");
    keyring.remove(service, id.uuidString());
    EXPECT_EQ(keychain.retrieve(id), "file");
    EXPECT_TRUE(keychain.exists(id));
}

TEST_F(KeychainServiceTest, AnIdStoredNowhereIsSecretNotFound) {
    const Uuid id = Uuid::random();
    try {
        keychain.retrieve(id);
        FAIL() << "no error";
    } catch (const SecureStorageError& e) {
        EXPECT_EQ(e.errorDescription(), "Secret not found");
    }
    EXPECT_FALSE(keychain.exists(id));
    keychain.remove(id);
}

TEST_F(KeychainServiceTest, FileFailuresReachSaveAndRetrieveButNotRemoveOrExists) {
    const Uuid id = Uuid::random();
    storage.failNextWrites();
    EXPECT_THROW(keychain.save("v", id), std::system_error);
    EXPECT_EQ(inKeyring(id), "v") << "the keyring step is done before the file step";

    SecureStorage noContainer(std::nullopt);
    KeychainService homeless(keyring, noContainer);
    try {
        homeless.save("w", id);
        FAIL() << "no error";
    } catch (const SecureStorageError& e) {
        EXPECT_EQ(e.errorDescription(), "Cannot access App Group container");
    }
    EXPECT_EQ(inKeyring(id), "w");

    // An unreadable file: retrieve reports it once the keyring has nothing.
    keychain.save("x", id);
    fs::remove(folder.path() / "encryption.key");
    storage.clearCache();
    keyring.remove(service, id.uuidString());
    EXPECT_THROW(keychain.retrieve(id), SecureStorageError);
    EXPECT_FALSE(keychain.exists(id));
    keyring.failNext(Operation::remove);
    EXPECT_NO_THROW(keychain.remove(id));
}

TEST_F(KeychainServiceTest, RemoveClearsBothPlaces) {
    const Uuid id = Uuid::random(), other = Uuid::random();
    keychain.save("v", id);
    keychain.save("o", other);
    keychain.remove(id);
    EXPECT_FALSE(inKeyring(id));
    EXPECT_FALSE(inFile(id));
    EXPECT_EQ(inFile(other), "o");
}

// The keyring has no batch removal: its items go one call each. The file's entries go in one write,
// which fails or succeeds as a whole.
TEST_F(KeychainServiceTest, RemoveManyClearsEveryKeyringItemAndTheFileInOneWrite) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), kept = Uuid::random();
    keychain.saveMany({{a, "a"}, {b, "b"}, {c, "c"}, {kept, "k"}});

    storage.failNextWrites();
    keychain.removeMany({a, b, c, Uuid::random()});
    EXPECT_EQ(keyring.itemCount(), 1u);
    EXPECT_EQ(inFile(a), "a") << "the one write failed, so no entry went";
    EXPECT_EQ(inFile(c), "c");

    keychain.removeMany({a, b, c});
    EXPECT_FALSE(inFile(a));
    EXPECT_FALSE(inFile(b));
    EXPECT_FALSE(inFile(c));
    EXPECT_EQ(inFile(kept), "k");
    EXPECT_EQ(inKeyring(kept), "k");

    // No ids, no write: an armed write failure stays unused.
    storage.failNextWrites();
    keychain.removeMany({});
    EXPECT_THROW(storage.save("x", Uuid::random()), std::system_error);
}

TEST_F(KeychainServiceTest, MigrationCopiesOnlyWhatTheFileLacksInOneWrite) {
    const Uuid onlyKeyring = Uuid::random(), both = Uuid::random(), nowhere = Uuid::random(), failing = Uuid::random();
    keychain.save("file value", both);
    keyring.plant(service, both.uuidString(), "keyring value");
    keyring.plant(service, onlyKeyring.uuidString(), "copied");
    keyring.plant(service, failing.uuidString(), "unreadable");

    // The lookup of the last id fails: it is skipped like a missing item.
    keyring.failNext(Operation::lookup, KeyringStatus::failed, 1);
    keychain.migrateToSecureStorage({failing, onlyKeyring, both, nowhere});
    EXPECT_EQ(inFile(onlyKeyring), "copied");
    EXPECT_EQ(inFile(both), "file value");
    EXPECT_FALSE(inFile(nowhere));
    EXPECT_FALSE(inFile(failing));

    // Nothing new, or nothing at all, writes nothing: an armed write failure stays unused.
    storage.failNextWrites();
    EXPECT_NO_THROW(keychain.migrateToSecureStorage({onlyKeyring, both, nowhere}));
    EXPECT_NO_THROW(keychain.migrateToSecureStorage({}));
    EXPECT_THROW(storage.save("x", Uuid::random()), std::system_error);
}

TEST_F(KeychainServiceTest, MigrationRebuildsAnUnreadableFileFromTheKeyring) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    keychain.save("a", a);
    keychain.save("b", b);
    fs::remove(folder.path() / "encryption.key");
    storage.clearCache();
    keychain.migrateToSecureStorage({a, b});
    EXPECT_EQ(inFile(a), "a");
    EXPECT_EQ(inFile(b), "b");
}

TEST_F(KeychainServiceTest, SaveManyStoresEveryEntryWithOneResultEach) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    keyring.failNext(Operation::store, KeyringStatus::unavailable);
    const auto results = keychain.saveMany({{a, "a"}, {b, std::string("\xff", 1)}, {c, "c"}});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id, a);
    EXPECT_TRUE(results[0].succeeded());
    EXPECT_FALSE(results[1].succeeded());
    EXPECT_TRUE(results[2].succeeded());
    EXPECT_EQ(inFile(a), "a");
    EXPECT_FALSE(inKeyring(a)) << "its keyring write failed, silently";
    EXPECT_FALSE(inFile(b));
    EXPECT_FALSE(inKeyring(b));
    EXPECT_EQ(inFile(c), "c");
    EXPECT_EQ(inKeyring(c), "c");
}

TEST_F(KeychainServiceTest, SaveManyWhoseFileWriteFailsLeavesNoKeyringItemBehind) {
    const Uuid kept = Uuid::random(), a = Uuid::random(), b = Uuid::random();
    keychain.save("kept", kept);
    storage.failNextWrites();
    const auto results = keychain.saveMany({{a, "a"}, {b, "b"}, {kept, "changed"}});
    for (const auto& result : results) {
        ASSERT_FALSE(result.succeeded());
        EXPECT_THROW(std::rethrow_exception(result.error), std::system_error);
    }
    EXPECT_EQ(keyring.itemCount(), 0u);
    EXPECT_FALSE(inFile(a));
    // The entry that existed before keeps its value in the file, which is where it is now read from.
    EXPECT_EQ(keychain.retrieve(kept), "kept");
    try {
        keychain.retrieve(a);
        ADD_FAILURE() << "no error";
    } catch (const SecureStorageError& e) {
        EXPECT_EQ(e.errorCase(), SecureStorageError::Case::secretNotFound);
    }
}

TEST_F(KeychainServiceTest, RemoveFromKeyringLeavesTheFileEntry) {
    const Uuid id = Uuid::random();
    keychain.save("v", id);
    keychain.removeFromKeyring(id);
    EXPECT_FALSE(inKeyring(id));
    EXPECT_EQ(inFile(id), "v");
}
