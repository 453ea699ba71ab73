#include <atomic>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "Platform/AtomicFile.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "FileTestSupport.hpp"
#include "TemporaryFolder.hpp"

using tolvo::testing::modeOf;

namespace fs = std::filesystem;
using tolvo::SecureStorage;
using tolvo::SecureStorageError;
using tolvo::Uuid;
using Case = SecureStorageError::Case;

namespace {

// AES-256-GCM straight through OpenSSL, independent of the code under test.
std::optional<std::string> openSealed(const std::string& key, const std::string& combined) {
    if (key.size() != 32 || combined.size() < 28) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(combined.data());
    const int cipherLength = static_cast<int>(combined.size() - 28);
    std::string plain(static_cast<std::size_t>(cipherLength), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    std::string tag = combined.substr(combined.size() - 16);
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, bytes + 12, cipherLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    plain.resize(static_cast<std::size_t>(n + m));
    return plain;
}

std::string sealWith(const std::string& key, const std::string& plain) {
    std::string out(12 + plain.size() + 16, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    RAND_bytes(bytes, 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes);
    EVP_EncryptUpdate(ctx, bytes + 12, &n, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, bytes + 12 + n, &m);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, bytes + 12 + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

std::string read(const fs::path& p) { return tolvo::platform::readWholeFile(p).value_or("<missing>"); }

void write(const fs::path& p, const std::string& contents) { tolvo::platform::writeFileAtomically(p, contents, 0600); }

std::vector<fs::path> backupsOf(const fs::path& container, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(container)) {
        if (entry.path().filename().string().rfind(name + ".backup-", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

template <typename F>
void expectStorageError(F&& f, Case expected) {
    try {
        f();
        ADD_FAILURE() << "no error thrown";
    } catch (const SecureStorageError& e) {
        EXPECT_EQ(e.errorCase(), expected) << e.what();
        EXPECT_EQ(e.errorDescription(), SecureStorageError::description(expected));
    }
}

class SecureStorageTest : public ::testing::Test {
protected:
    tolvo::testing::TemporaryFolder folder;
    fs::path container = folder.path();
    fs::path secretsFile = container / "secrets.encrypted";
    fs::path keyFile = container / "encryption.key";
    SecureStorage storage{container};

    // The secrets map as OpenSSL reads it with the key file.
    nlohmann::json fileContents() {
        const auto plain = openSealed(read(keyFile), read(secretsFile));
        if (!plain) {
            ADD_FAILURE() << "the secrets file does not open under the key file";
            return nullptr;
        }
        return nlohmann::json::parse(*plain);
    }
};

} // namespace

TEST(SecureStorageError, Descriptions) {
    const std::map<Case, std::string> expected = {
        {Case::noAppGroupAccess, "Cannot access App Group container"},
        {Case::keyCreationFailed, "Failed to create encryption key"},
        {Case::encryptionFailed, "Failed to encrypt secrets"},
        {Case::decryptionFailed, "Failed to decrypt secrets"},
        {Case::secretNotFound, "Secret not found"},
    };
    for (const auto& [errorCase, text] : expected) {
        EXPECT_EQ(SecureStorageError(errorCase).errorDescription(), text);
        EXPECT_FALSE(SecureStorageError(errorCase).recoverySuggestion());
    }
}

TEST_F(SecureStorageTest, FirstSaveCreatesKeyAndSealedFileThatOpenSslOpens) {
    const Uuid id = Uuid::random();
    EXPECT_FALSE(storage.exists(id));
    EXPECT_FALSE(storage.needsReset());
    EXPECT_FALSE(storage.hasEncryptionKey());
    expectStorageError([&] { storage.retrieve(id); }, Case::secretNotFound);

    storage.save("value", id);

    EXPECT_EQ(read(keyFile).size(), 32u);
    const std::string plaintext = "{\"" + id.uuidString() + "\":\"value\"}";
    EXPECT_EQ(read(secretsFile).size(), 12 + plaintext.size() + 16);
    EXPECT_EQ(openSealed(read(keyFile), read(secretsFile)), plaintext);
    EXPECT_EQ(modeOf(keyFile), 0600);
    EXPECT_EQ(modeOf(secretsFile), 0600);
    EXPECT_EQ(modeOf(container / "secrets.lock"), 0600);
    EXPECT_TRUE(storage.hasEncryptionKey());
    EXPECT_EQ(storage.retrieve(id), "value");
}

TEST_F(SecureStorageTest, EntriesAreAddedReplacedAndRemoved) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    storage.save("one", a);
    storage.save("two", b);
    storage.save("uno", a);
    EXPECT_EQ(fileContents(), (nlohmann::json{{a.uuidString(), "uno"}, {b.uuidString(), "two"}}));

    storage.remove(a);
    EXPECT_FALSE(storage.exists(a));
    EXPECT_EQ(fileContents(), (nlohmann::json{{b.uuidString(), "two"}}));

    // Values are text of any kind; what goes in comes back.
    const std::string awkward = "line\nbreak \"quoted\" \\ / ünïcödé \t 🔑";
    storage.save(awkward, a);
    storage.clearCache();
    EXPECT_EQ(storage.retrieve(a), awkward);
}

TEST_F(SecureStorageTest, RemovingAnUnknownIdStillWritesTheFile) {
    storage.remove(Uuid::random());
    EXPECT_EQ(read(keyFile).size(), 32u);
    EXPECT_EQ(fileContents(), nlohmann::json::object());
}

TEST_F(SecureStorageTest, ZeroByteFileReadsAsEmpty) {
    write(secretsFile, "");
    const Uuid id = Uuid::random();
    EXPECT_FALSE(storage.exists(id));
    EXPECT_TRUE(storage.allSecretIds().empty());
    expectStorageError([&] { storage.retrieve(id); }, Case::secretNotFound);
    storage.save("v", id);
    EXPECT_EQ(fileContents(), (nlohmann::json{{id.uuidString(), "v"}}));
}

TEST_F(SecureStorageTest, NeedsResetExactlyWhenSecretsFileExistsWithoutKey) {
    struct Row {
        bool secrets, key, expected;
    };
    for (const Row row : {Row{false, false, false}, Row{false, true, false}, Row{true, false, true}, Row{true, true, false}}) {
        fs::remove(secretsFile);
        fs::remove(keyFile);
        if (row.secrets) write(secretsFile, "sealed");
        if (row.key) write(keyFile, std::string(32, 'k'));
        EXPECT_EQ(storage.needsReset(), row.expected) << "secrets " << row.secrets << " key " << row.key;
        EXPECT_EQ(storage.hasEncryptionKey(), row.key);
    }
}

TEST_F(SecureStorageTest, LostKeyIsReplacedAndTheOldFileNoLongerOpensUntilRebuilt) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    storage.save("old", a);
    fs::remove(keyFile);
    storage.clearCache();
    EXPECT_TRUE(storage.needsReset());

    expectStorageError([&] { storage.retrieve(a); }, Case::decryptionFailed);
    EXPECT_FALSE(storage.needsReset()) << "the load created a new key";
    EXPECT_FALSE(storage.exists(a));
    EXPECT_THROW(storage.save("x", b), SecureStorageError);
    EXPECT_THROW(storage.allSecretIds(), SecureStorageError);

    const std::string unreadable = read(secretsFile);
    storage.saveAll({{b, "new"}});
    EXPECT_EQ(fileContents(), (nlohmann::json{{b.uuidString(), "new"}}));
    const auto backups = backupsOf(container, "secrets.encrypted");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read(backups[0]), unreadable);
    EXPECT_EQ(modeOf(backups[0]), 0600);
}

TEST_F(SecureStorageTest, KeyOfWrongLengthIsReplacedAfterACopyIsKept) {
    for (const std::size_t length : {31u, 33u}) {
        tolvo::testing::TemporaryFolder other;
        SecureStorage fresh(other.path());
        const std::string damaged(length, 'k');
        write(other.path() / "encryption.key", damaged);
        fresh.save("v", Uuid::random());
        EXPECT_EQ(read(other.path() / "encryption.key").size(), 32u);
        const auto backups = backupsOf(other.path(), "encryption.key");
        ASSERT_EQ(backups.size(), 1u) << length;
        EXPECT_EQ(read(backups[0]), damaged);
        EXPECT_EQ(modeOf(backups[0]), 0600);
    }
}

TEST_F(SecureStorageTest, ResetRemovesBothFilesKeepingCopies) {
    const Uuid id = Uuid::random();
    storage.save("v", id);
    const std::string key = read(keyFile), sealed = read(secretsFile);
    storage.resetStorage();
    EXPECT_FALSE(fs::exists(keyFile));
    EXPECT_FALSE(fs::exists(secretsFile));
    EXPECT_FALSE(storage.exists(id));
    ASSERT_EQ(backupsOf(container, "encryption.key").size(), 1u);
    ASSERT_EQ(backupsOf(container, "secrets.encrypted").size(), 1u);
    EXPECT_EQ(openSealed(read(backupsOf(container, "encryption.key")[0]), read(backupsOf(container, "secrets.encrypted")[0])),
              openSealed(key, sealed));
}

TEST_F(SecureStorageTest, KeysThatAreNotIdentifiersSurviveWritesButAreNotListed) {
    const Uuid upper = Uuid::random(), lower = Uuid::random(), added = Uuid::random();
    std::string lowerText = lower.uuidString();
    for (auto& c : lowerText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string key(32, 'K');
    write(keyFile, key);
    write(secretsFile, sealWith(key, nlohmann::json{{"not-an-id", "x"}, {upper.uuidString(), "u"}, {lowerText, "l"}}.dump()));

    storage.save("a", added);
    EXPECT_EQ(fileContents()["not-an-id"], "x");
    const auto ids = storage.allSecretIds();
    EXPECT_EQ(std::set<Uuid>(ids.begin(), ids.end()), (std::set<Uuid>{upper, lower, added}));
}

TEST_F(SecureStorageTest, PlaintextThatIsNotAnObjectOfTextsFailsToLoad) {
    const std::string key(32, 'K');
    write(keyFile, key);
    for (const std::string plain : {"[1,2]", "{\"A\":1}", "not json"}) {
        write(secretsFile, sealWith(key, plain));
        storage.clearCache();
        EXPECT_THROW(storage.allSecretIds(), std::runtime_error) << plain;
        EXPECT_FALSE(storage.exists(Uuid::random()));
    }
}

TEST(SecureStorageWithoutContainer, ReadsAreEmptyAndWritesFail) {
    SecureStorage storage(std::nullopt);
    const Uuid id = Uuid::random();
    expectStorageError([&] { storage.save("v", id); }, Case::noAppGroupAccess);
    expectStorageError([&] { storage.remove(id); }, Case::noAppGroupAccess);
    expectStorageError([&] { storage.saveAll({{id, "v"}}); }, Case::noAppGroupAccess);
    expectStorageError([&] { storage.retrieve(id); }, Case::secretNotFound);
    EXPECT_FALSE(storage.exists(id));
    EXPECT_TRUE(storage.allSecretIds().empty());
    EXPECT_FALSE(storage.needsReset());
    EXPECT_FALSE(storage.hasEncryptionKey());
    EXPECT_NO_THROW(storage.resetStorage());
}

TEST(SecureStorageShared, LivesInTheAppGroupContainerOfTheCurrentHome) {
    tolvo::testing::TemporaryHome home;
    const Uuid id = Uuid::random();
    SecureStorage::shared().save("v", id);
    EXPECT_TRUE(fs::exists(home.path() / ".local/share/group.com.mossgatelabs.tolvo/secrets.encrypted"));
    EXPECT_EQ(&SecureStorage::shared(), &SecureStorage::shared());
}

TEST_F(SecureStorageTest, TwoInstancesWithWarmCachesKeepEachOthersEntries) {
    SecureStorage other(container);
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    storage.save("a", a);
    EXPECT_EQ(other.retrieve(a), "a"); // both caches warm now
    other.save("b", b);
    storage.save("c", c);
    EXPECT_EQ(fileContents(), (nlohmann::json{{a.uuidString(), "a"}, {b.uuidString(), "b"}, {c.uuidString(), "c"}}));
    // Each sees the other's latest change, not its stale cache.
    other.save("a2", a);
    EXPECT_EQ(storage.retrieve(a), "a2");
    EXPECT_EQ(storage.retrieve(b), "b");
    storage.remove(b);
    EXPECT_FALSE(other.exists(b));
}

TEST_F(SecureStorageTest, ConcurrentWritersOnAFreshContainerAgreeOnOneKeyAndLoseNothing) {
    constexpr int writers = 4, perWriter = 25;
    std::vector<std::unique_ptr<SecureStorage>> instances;
    for (int i = 0; i < writers; ++i) instances.push_back(std::make_unique<SecureStorage>(container));
    std::vector<std::vector<Uuid>> ids(writers);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWriter; ++i) {
                ids[w].push_back(Uuid::random());
                try {
                    instances[w]->save("v" + std::to_string(i), ids[w].back());
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    const nlohmann::json contents = fileContents();
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(writers * perWriter));
    for (const auto& list : ids)
        for (const Uuid& id : list) EXPECT_TRUE(contents.contains(id.uuidString()));
    EXPECT_TRUE(backupsOf(container, "encryption.key").empty());
}

TEST_F(SecureStorageTest, InjectedWriteFailureLeavesFileAndCacheAsTheyWere) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    storage.save("a", a);
    const std::string before = read(secretsFile);
    storage.failNextWrites();
    EXPECT_THROW(storage.save("b", b), std::system_error);
    EXPECT_EQ(read(secretsFile), before);
    EXPECT_FALSE(storage.exists(b));
    storage.save("b", b);
    EXPECT_EQ(storage.retrieve(b), "b");
}

TEST_F(SecureStorageTest, SaveManyWritesTheValidEntriesAndReportsTheOthers) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    const auto results = storage.saveMany({{a, "a"}, {b, std::string("bad\xff", 4)}, {c, "c"}, {a, "a2"}});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_FALSE(results[2]);
    EXPECT_FALSE(results[3]);
    EXPECT_EQ(fileContents(), (nlohmann::json{{a.uuidString(), "a2"}, {c.uuidString(), "c"}}));
}

TEST_F(SecureStorageTest, SaveManyNeverReplacesAnUnreadableFile) {
    storage.save("v", Uuid::random());
    write(keyFile, std::string(32, 'X')); // the file no longer opens
    storage.clearCache();
    const std::string before = read(secretsFile);
    EXPECT_THROW(storage.saveMany({{Uuid::random(), "n"}}), SecureStorageError);
    EXPECT_EQ(read(secretsFile), before);
    EXPECT_TRUE(backupsOf(container, "secrets.encrypted").empty());
}

// A write that fails after the map was changed in place (here: the file cannot be replaced) leaves the
// served values as the file still holds them, for sets, replacements and removals alike.
TEST_F(SecureStorageTest, AWriteThatFailsMidwayPutsEveryChangedEntryBack) {
    const Uuid kept = Uuid::random(), replaced = Uuid::random(), removed = Uuid::random(), added = Uuid::random();
    storage.saveMany({{kept, "k"}, {replaced, "old"}, {removed, "r"}});
    const std::string before = read(secretsFile);
    struct Injection {
        Injection() {
            tolvo::platform::setAtomicWriteFailureInjection(
                [](tolvo::platform::AtomicWriteStep step) { return step == tolvo::platform::AtomicWriteStep::rename; });
        }
        ~Injection() { tolvo::platform::setAtomicWriteFailureInjection(nullptr); }
    };
    {
        Injection injection;
        EXPECT_ANY_THROW(storage.saveMany({{replaced, "new"}, {added, "a"}, {replaced, "newer"}}));
        EXPECT_ANY_THROW(storage.save("new", replaced));
        EXPECT_ANY_THROW(storage.removeMany({removed, kept, Uuid::random()}));
    }
    EXPECT_EQ(read(secretsFile), before);
    EXPECT_EQ(storage.retrieve(replaced), "old");
    EXPECT_EQ(storage.retrieve(removed), "r");
    EXPECT_EQ(storage.retrieve(kept), "k");
    EXPECT_FALSE(storage.exists(added));
    EXPECT_EQ(storage.allSecretIds().size(), 3u);
}

TEST_F(SecureStorageTest, RemoveManyTakesEveryGivenEntryOutInOneWriteAndKeepsOthersWrites) {
    std::vector<std::pair<Uuid, std::string>> entries;
    for (int i = 0; i < 50; ++i) entries.emplace_back(Uuid::random(), "value \"" + std::to_string(i) + "\"\n\x01");
    storage.saveMany(entries);
    // Another program adds an entry; this instance's cache is then stale and must not drop it.
    SecureStorage other{container};
    const Uuid theirs = Uuid::random();
    other.save("theirs", theirs);

    std::vector<Uuid> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(entries[static_cast<std::size_t>(i)].first);
    storage.removeMany(ids);
    const auto contents = fileContents();
    EXPECT_EQ(contents.size(), 11u);
    EXPECT_EQ(contents.at(theirs.uuidString()), "theirs");
    EXPECT_EQ(contents.at(entries[45].first.uuidString()), entries[45].second);
    EXPECT_FALSE(contents.contains(entries[0].first.uuidString()));
    storage.removeMany({});
    EXPECT_EQ(fileContents().size(), 11u);
}

// Every byte that JSON must escape, at every position of a value around the eight-byte steps the
// writer scans in, reads back as it was written (by an independent JSON reader).
TEST_F(SecureStorageTest, ValuesWithCharactersToEscapeAnywhereReadBackUnchanged) {
    std::string special;
    for (char c = 1; c < 0x20; ++c) special += c;
    special += "\"\\/\x7f";
    std::map<Uuid, std::string> values;
    for (std::size_t length = 0; length <= 19; ++length) {
        for (const char c : special) {
            for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); at += 5) {
                std::string value(length, 'a');
                if (length > 0) value[at] = c;
                value += "é";
                values.emplace(Uuid::random(), value);
            }
        }
    }
    values.emplace(Uuid::random(), std::string("\0nul", 4));
    storage.saveAll(values);
    const auto contents = fileContents();
    ASSERT_EQ(contents.size(), values.size());
    for (const auto& [id, value] : values) EXPECT_EQ(contents.at(id.uuidString()), value);
    storage.clearCache();
    for (const auto& [id, value] : values) EXPECT_EQ(storage.retrieve(id), value);

    // Once no entry holds anything to escape, the texts are written as they are.
    std::vector<Uuid> ids;
    for (const auto& entry : values) ids.push_back(entry.first);
    const Uuid plain = Uuid::random();
    storage.save("plain value", plain);
    storage.removeMany(ids);
    EXPECT_EQ(fileContents(), (nlohmann::json{{plain.uuidString(), "plain value"}}));
    storage.save("back\\slash", plain);
    EXPECT_EQ(fileContents(), (nlohmann::json{{plain.uuidString(), "back\\slash"}}));
}

// Another writer may lay the JSON out its own way (indentation, \u escapes, surrogate pairs, "\/",
// a repeated key whose last value counts): every value reads back as that writer meant it.
TEST_F(SecureStorageTest, AFileWrittenByAnotherJsonWriterReadsAsThatWriterMeantIt) {
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    storage.save("first", a); // creates the key file
    const std::string emoji = "\xF0\x9F\x94\x91 caf\xC3\xA9";
    nlohmann::json document = {
        {a.uuidString(), emoji}, {b.uuidString(), "line\nbreak \"quoted\" back\\slash\t"}, {c.uuidString(), ""}};
    const std::string asciiOnly = document.dump(4, ' ', /*ensure_ascii=*/true);
    const std::string withSlashAndRepeat = R"({ "X" : "a\/b" , "X":"second",)"
                                           "\n"
                                           R"("Y":"\u00e9\ud83d\udd11"})";
    for (const auto& [plaintext, expected] : std::vector<std::pair<std::string, std::map<std::string, std::string>>>{
             {asciiOnly,
              {{a.uuidString(), emoji}, {b.uuidString(), "line\nbreak \"quoted\" back\\slash\t"}, {c.uuidString(), ""}}},
             {withSlashAndRepeat, {{"X", "second"}, {"Y", "\xC3\xA9\xF0\x9F\x94\x91"}}},
         }) {
        write(secretsFile, sealWith(read(keyFile), plaintext));
        storage.clearCache();
        if (expected.contains(a.uuidString())) {
            EXPECT_EQ(storage.retrieve(a), emoji);
            EXPECT_EQ(storage.retrieve(b), expected.at(b.uuidString()));
            EXPECT_EQ(storage.retrieve(c), "");
        }
        // A write keeps every entry as read, whatever it was.
        storage.save("new", Uuid::random());
        auto contents = fileContents();
        for (const auto& [key, value] : expected) EXPECT_EQ(contents.at(key), value) << key;
    }
    // What is no object of texts still fails as before.
    for (const std::string bad : {R"({"k":1})", R"({"k":"\ud800"})", R"({"k":"v",})", "[]", R"({"k":"v"} x)"}) {
        write(secretsFile, sealWith(read(keyFile), bad));
        storage.clearCache();
        EXPECT_ANY_THROW(storage.retrieve(a)) << bad;
    }
}
