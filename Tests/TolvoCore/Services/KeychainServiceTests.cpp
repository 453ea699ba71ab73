#include <cctype>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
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

// Another program (one without a keyring) may have changed the file since this keyring's item was
// written: the file's value is the one every program sees, and a stale item is made to match it.
TEST_F(KeychainServiceTest, TheFileAnswersFirstAndTheKeyringItemIsBroughtUpToIt) {
    const Uuid id = Uuid::random();
    keychain.save("file", id);
    struct Case {
        const char* what;
        std::optional<std::string> item; // none: no item
        std::optional<std::string> afterwards;
    };
    const Case cases[] = {
        {"a stale item", "keyring", "file"},
        {"an undecodable item", std::string("\xff\xfe"), "file"},
        {"no item", std::nullopt, "file"},
        {"an item already up to date", "file", "file"},
    };
    for (const Case& c : cases) {
        if (c.item)
            keyring.plant(service, id.uuidString(), *c.item);
        else
            keyring.remove(service, id.uuidString());
        const std::size_t storesBefore = keyring.callCount(Operation::store);
        EXPECT_EQ(keychain.retrieve(id), "file") << c.what;
        EXPECT_EQ(inKeyring(id), c.afterwards) << c.what;
        EXPECT_EQ(keyring.callCount(Operation::store) - storesBefore, c.item == c.afterwards ? 0u : 1u) << c.what;
    }

    // A keyring that cannot be read (locked, unavailable) is left as it is.
    keyring.plant(service, id.uuidString(), "locked away");
    keyring.failNext(Operation::lookup, KeyringStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.retrieve(id), "file");
    EXPECT_EQ(inKeyring(id), "locked away");
    // A failing write is silent; the next read tries again.
    keyring.failNext(Operation::store);
    EXPECT_EQ(keychain.retrieve(id), "file");
    EXPECT_NE(inKeyring(id), "file");
    EXPECT_EQ(keychain.retrieve(id), "file");
    EXPECT_EQ(inKeyring(id), "file");
    EXPECT_TRUE(keychain.exists(id));
}

TEST_F(KeychainServiceTest, TheKeyringAnswersOnlyForAnIdTheFileLacksAndItsValueIsCopiedIntoTheFile) {
    const Uuid id = Uuid::random(), uncopied = Uuid::random();
    keyring.plant(service, id.uuidString(), "from before the file");
    EXPECT_TRUE(keychain.exists(id));
    EXPECT_EQ(keychain.retrieve(id), "from before the file");
    EXPECT_EQ(inFile(id), "from before the file") << "every program reads it from now on";

    // A copy that cannot be written still answers; the file does not claim the value.
    keyring.plant(service, uncopied.uuidString(), "kept in the keyring");
    storage.failNextWrites();
    EXPECT_EQ(keychain.retrieve(uncopied), "kept in the keyring");
    EXPECT_FALSE(inFile(uncopied));
    EXPECT_EQ(keychain.retrieve(uncopied), "kept in the keyring");
    EXPECT_EQ(inFile(uncopied), "kept in the keyring");
}

// The file cannot be opened (its key is gone): the keyring's values still answer, but none is copied,
// which would replace the file; the start's reset and copy rebuild it whole.
TEST_F(KeychainServiceTest, WhileTheFileCannotBeReadTheKeyringAnswersWithoutCopying) {
    const Uuid id = Uuid::random(), other = Uuid::random();
    keychain.save("v", id);
    keychain.save("o", other);
    fs::remove(folder.path() / "encryption.key");
    storage.clearCache();
    const auto sealed = tolvo::platform::readWholeFile(folder.path() / "secrets.encrypted");
    EXPECT_EQ(keychain.retrieve(id), "v");
    EXPECT_EQ(keychain.retrieve(other), "o");
    EXPECT_EQ(tolvo::platform::readWholeFile(folder.path() / "secrets.encrypted"), sealed) << "not replaced";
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
    EXPECT_FALSE(inKeyring(id)) << "the keyring item is written only once the file holds the value";
    EXPECT_THROW(keychain.retrieve(id), SecureStorageError) << "so a failed save leaves no value to answer with";

    const Uuid earlier = Uuid::random();
    keychain.save("earlier", earlier);
    SecureStorage noContainer(std::nullopt);
    KeychainService homeless(keyring, noContainer);
    try {
        homeless.save("w", earlier);
        FAIL() << "no error";
    } catch (const SecureStorageError& e) {
        EXPECT_EQ(e.errorDescription(), "Cannot access App Group container");
    }
    EXPECT_EQ(inKeyring(earlier), "earlier");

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

TEST_F(KeychainServiceTest, SaveManyWhoseFileWriteFailsLeavesTheKeyringUntouched) {
    const Uuid kept = Uuid::random(), a = Uuid::random(), b = Uuid::random();
    keychain.save("kept", kept);
    storage.failNextWrites();
    const auto results = keychain.saveMany({{a, "a"}, {b, "b"}, {kept, "changed"}});
    for (const auto& result : results) {
        ASSERT_FALSE(result.succeeded());
        EXPECT_THROW(std::rethrow_exception(result.error), std::system_error);
    }
    EXPECT_EQ(keyring.itemCount(), 1u) << "no item for a failed entry";
    EXPECT_EQ(inKeyring(kept), "kept") << "and the one that existed is untouched";
    EXPECT_FALSE(inFile(a));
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

// The start's keyring step, over ids given as the application's secret variables.
TEST_F(KeychainServiceTest, UpdateKeyringMendsStaleItemsAndRemovesThoseOfVanishedVariables) {
    const Uuid stale = Uuid::random(), missing = Uuid::random(), current = Uuid::random(), vanished = Uuid::random(),
               savedSince = Uuid::random(), onlyInKeyring = Uuid::random(), nowhere = Uuid::random();
    keychain.save("new", stale);
    keyring.plant(service, stale.uuidString(), "old");
    storage.save("in the file only", missing);
    keychain.save("same", current);
    keyring.plant(service, vanished.uuidString(), "deleted elsewhere");
    // Saved after the ids were gathered: its file entry came first.
    keychain.save("fresh", savedSince);
    // A value the copy could not take into the file: its variable lives, so its item stays.
    keyring.plant(service, onlyInKeyring.uuidString(), "not copied");
    // Not ours to judge: another service, and accounts this service never writes.
    keyring.plant("some.other.service", vanished.uuidString(), "theirs");
    keyring.plant(service, "not an identifier", "?");
    std::string lowerCase = vanished.uuidString();
    for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    keyring.plant(service, lowerCase, "?");

    keychain.updateKeyring({stale, missing, current, onlyInKeyring, nowhere});
    EXPECT_EQ(inKeyring(stale), "new");
    EXPECT_EQ(inKeyring(missing), "in the file only");
    EXPECT_EQ(inKeyring(current), "same");
    EXPECT_EQ(inKeyring(savedSince), "fresh");
    EXPECT_EQ(inKeyring(onlyInKeyring), "not copied");
    EXPECT_FALSE(inKeyring(vanished));
    EXPECT_FALSE(inKeyring(nowhere));
    EXPECT_EQ(keyring.secret("some.other.service", vanished.uuidString()), "theirs");
    EXPECT_TRUE(keyring.secret(service, "not an identifier"));
    EXPECT_TRUE(keyring.secret(service, lowerCase));
    EXPECT_FALSE(inFile(onlyInKeyring)) << "the step only writes the keyring";
}

TEST_F(KeychainServiceTest, UpdateKeyringRemovesNothingItCannotJudge) {
    const Uuid vanished = Uuid::random(), kept = Uuid::random();
    keychain.save("kept", kept);
    keyring.plant(service, vanished.uuidString(), "deleted elsewhere");

    // The items cannot be listed.
    keyring.failNext(Operation::accounts, KeyringStatus::interactionNotAllowed);
    keychain.updateKeyring({kept});
    EXPECT_TRUE(inKeyring(vanished));

    // The file cannot be read: nothing tells what it holds.
    fs::remove(folder.path() / "encryption.key");
    storage.clearCache();
    keychain.updateKeyring({});
    EXPECT_TRUE(inKeyring(vanished));
    EXPECT_EQ(inKeyring(kept), "kept");

    // A removal that fails is dropped, and tried again next time.
    fs::remove(folder.path() / "secrets.encrypted");
    storage.clearCache();
    keyring.failNext(Operation::remove);
    keychain.updateKeyring({});
    // Both items are to go; the one whose removal failed (the first tried, in no set order) stays.
    EXPECT_EQ(int(inKeyring(vanished).has_value()) + int(inKeyring(kept).has_value()), 1);
    keychain.updateKeyring({});
    EXPECT_FALSE(inKeyring(vanished));
    EXPECT_FALSE(inKeyring(kept));
}

// Two programs over one file: the application with a keyring, an assistant's tolvo-mcp without one.
TEST_F(KeychainServiceTest, WhatAProgramWithoutAKeyringChangesIsWhatTheOtherReads) {
    MemoryKeyring none;
    none.setUnavailable(true);
    SecureStorage serverStorage(folder.path());
    KeychainService server(none, serverStorage);
    const Uuid changed = Uuid::random(), removed = Uuid::random();
    keychain.save("old", changed);
    keychain.save("doomed", removed);
    EXPECT_EQ(keychain.retrieve(changed), "old");

    server.save("new", changed);
    server.remove(removed);
    EXPECT_EQ(keychain.retrieve(changed), "new");
    EXPECT_EQ(inKeyring(changed), "new");
    EXPECT_FALSE(inFile(removed));

    // Saving what the application shows can no longer put the old value back.
    keychain.save(keychain.retrieve(changed), changed);
    EXPECT_EQ(server.retrieve(changed), "new");

    keychain.updateKeyring({changed});
    EXPECT_FALSE(inKeyring(removed));
    EXPECT_FALSE(keychain.exists(removed));
    EXPECT_THROW(keychain.retrieve(removed), SecureStorageError);
    EXPECT_EQ(keyring.itemCount(), 1u);
}
