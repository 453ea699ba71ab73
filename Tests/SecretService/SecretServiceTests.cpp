// Runs under with-secret-service.sh: a private session bus with an unlocked gnome-keyring.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "SecretService/SecretServiceKeyring.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TemporaryFolder.hpp"

namespace fs = std::filesystem;
using tolvo::KeychainService;
using tolvo::SecureStorage;
using tolvo::SecureStorageError;
using tolvo::Uuid;
using tolvo::platform::KeyringStatus;
using tolvo::platform::SecretServiceKeyring;

namespace {

constexpr const char* service = "com.mossgatelabs.tolvo.secrets";

struct StoredItem {
    std::map<std::string, std::string> attributes;
    std::string label;
    std::string secret;
};

// What the Secret Service holds for an account, read with libsecret directly.
std::vector<StoredItem> itemsOf(const std::string& account) {
    GError* error = nullptr;
    SecretService* proxy = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!proxy) {
        ADD_FAILURE() << "no Secret Service: " << (error ? error->message : "?");
        return {};
    }
    GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(query, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    GList* found = secret_service_search_sync(
        proxy, nullptr, query, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    std::vector<StoredItem> items;
    for (GList* node = found; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        StoredItem stored;
        GHashTable* attributes = secret_item_get_attributes(item);
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, attributes);
        while (g_hash_table_iter_next(&it, &key, &value))
            stored.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
        g_hash_table_unref(attributes);
        gchar* label = secret_item_get_label(item);
        stored.label = label;
        g_free(label);
        if (SecretValue* secret = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(secret, &length);
            stored.secret.assign(bytes, length);
            secret_value_unref(secret);
        }
        items.push_back(stored);
    }
    g_list_free_full(found, g_object_unref);
    g_hash_table_unref(query);
    if (error) g_error_free(error);
    g_object_unref(proxy);
    return items;
}

void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* proxy = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(proxy);
    SecretCollection* collection =
        secret_collection_for_alias_sync(proxy, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection);
    GList* objects = g_list_append(nullptr, collection);
    const gint locked = secret_service_lock_sync(proxy, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(proxy);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

class Container {
public:
    tolvo::testing::TemporaryFolder folder;
    SecureStorage storage{folder.path()};
};

} // namespace

TEST(SecretService, SaveLookupAndDeleteGoThroughTheKeyring) {
    SecretServiceKeyring keyring;
    Container container;
    KeychainService keychain(keyring, container.storage);
    const Uuid id = Uuid::random();
    const std::string account = id.uuidString();

    keychain.save("first value", id);
    keychain.save("second value", id);
    auto items = itemsOf(account);
    ASSERT_EQ(items.size(), 1u);
    // gnome-keyring may add the generic schema's name to an item stored without one; it is the
    // service's own attribute and holds nothing of ours.
    items[0].attributes.erase("xdg:schema");
    EXPECT_EQ(items[0].attributes, (std::map<std::string, std::string>{{"service", service}, {"account", account}}));
    EXPECT_EQ(items[0].secret, "second value");
    EXPECT_EQ(items[0].label.find("value"), std::string::npos);

    // With the file gone the value can only come from the keyring.
    fs::remove(container.folder.path() / "secrets.encrypted");
    EXPECT_EQ(keychain.retrieve(id), "second value");
    EXPECT_TRUE(keychain.exists(id));

    keychain.remove(id);
    EXPECT_TRUE(itemsOf(account).empty());
    EXPECT_FALSE(keychain.exists(id));
    EXPECT_THROW(keychain.retrieve(id), SecureStorageError);
    EXPECT_FALSE(keyring.isUnavailable());
}

TEST(SecretService, MigrationCopiesKeyringValuesIntoTheFile) {
    SecretServiceKeyring keyring;
    Container container;
    KeychainService keychain(keyring, container.storage);
    const Uuid id = Uuid::random();
    ASSERT_EQ(keyring.store(service, id.uuidString(), "label", "from the keyring"), KeyringStatus::success);
    keychain.migrateToSecureStorage({id});
    EXPECT_EQ(SecureStorage(container.folder.path()).retrieve(id), "from the keyring");
    keychain.remove(id);
}

TEST(SecretService, TheServicesAccountsAreListedAndTheStartRemovesThoseOfVanishedVariables) {
    SecretServiceKeyring keyring;
    Container container;
    KeychainService keychain(keyring, container.storage);
    const Uuid live = Uuid::random(), vanished = Uuid::random();
    keychain.save("live", live);
    ASSERT_EQ(keyring.store(service, vanished.uuidString(), "label", "deleted elsewhere"), KeyringStatus::success);
    ASSERT_EQ(keyring.store("some.other.service", vanished.uuidString(), "label", "theirs"), KeyringStatus::success);

    const auto listed = keyring.accounts(service);
    ASSERT_EQ(listed.status, KeyringStatus::success);
    EXPECT_EQ(std::count(listed.accounts.begin(), listed.accounts.end(), live.uuidString()), 1);
    EXPECT_EQ(std::count(listed.accounts.begin(), listed.accounts.end(), vanished.uuidString()), 1)
        << "once, though another service has an item of that account too";

    keychain.updateKeyring({live});
    const auto left = itemsOf(vanished.uuidString());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].attributes.at("service"), "some.other.service");
    EXPECT_EQ(itemsOf(live.uuidString()).size(), 1u);

    keychain.remove(live);
    ASSERT_EQ(keyring.remove("some.other.service", vanished.uuidString()), KeyringStatus::success);
}

TEST(SecretService, GLibMessagesGoToStandardErrorNeverToStandardOutput) {
    ::setenv("G_MESSAGES_DEBUG", "all", 1);
    SecretServiceKeyring keyring;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    g_info("informational probe");
    g_debug("debug probe");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("G_MESSAGES_DEBUG");
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("informational probe"), std::string::npos);
    EXPECT_NE(err.find("debug probe"), std::string::npos);
}

TEST(SecretServiceLocked, ALockedKeyringIsReportedWithoutPromptingAndTheFileServes) {
    SecretServiceKeyring keyring;
    Container container;
    KeychainService keychain(keyring, container.storage);
    const Uuid id = Uuid::random(), orphan = Uuid::random();
    keychain.save("before", id);
    ASSERT_EQ(keyring.store(service, orphan.uuidString(), "label", "deleted elsewhere"), KeyringStatus::success);
    lockDefaultCollection();

    EXPECT_EQ(keyring.lookup(service, id.uuidString()).status, KeyringStatus::interactionNotAllowed);
    EXPECT_EQ(keyring.store(service, id.uuidString(), "label", "after"), KeyringStatus::interactionNotAllowed);
    EXPECT_NE(keyring.remove(service, id.uuidString()), KeyringStatus::success);
    EXPECT_EQ(keyring.contains(service, id.uuidString()), KeyringStatus::success);

    keychain.save("after", id);
    EXPECT_EQ(keychain.retrieve(id), "after");

    // Locked items are listed all the same (their attributes are not secret); the start's keyring step
    // cannot remove the orphan among them, and leaves it for a later start without asking anyone.
    const auto listed = keyring.accounts(service);
    ASSERT_EQ(listed.status, KeyringStatus::success);
    EXPECT_EQ(std::count(listed.accounts.begin(), listed.accounts.end(), id.uuidString()), 1);
    EXPECT_EQ(std::count(listed.accounts.begin(), listed.accounts.end(), orphan.uuidString()), 1);
    keychain.updateKeyring({});
    EXPECT_EQ(keyring.contains(service, id.uuidString()), KeyringStatus::success);
    EXPECT_EQ(keyring.contains(service, orphan.uuidString()), KeyringStatus::success);
    // Had anything waited for a prompt, the deadline would have struck and marked the service unavailable.
    EXPECT_FALSE(keyring.isUnavailable());
}

TEST(SecretServiceStalled, AServiceThatDoesNotAnswerIsGivenUpAfterTheTimeoutAndRemembered) {
    const char* pid = std::getenv("TOLVO_TEST_KEYRING_PID");
    ASSERT_TRUE(pid);
    const pid_t daemon = static_cast<pid_t>(std::atoi(pid));
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    struct Resume {
        pid_t daemon;
        ~Resume() { ::kill(daemon, SIGCONT); }
    } resume{daemon};

    SecretServiceKeyring keyring(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keyring.store(service, "account", "label", "secret"), KeyringStatus::unavailable);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_TRUE(keyring.isUnavailable());

    Container container;
    KeychainService keychain(keyring, container.storage);
    const Uuid id = Uuid::random();
    keychain.save("value", id);
    EXPECT_EQ(keychain.retrieve(id), "value");
}
