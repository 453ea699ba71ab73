#include "SecretService/SecretServiceKeyring.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <libsecret/secret.h>

#include "Platform/SessionBus.hpp"

namespace tolvo::platform {

namespace {

GLogWriterOutput writeToStandardError(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    const char* domain = nullptr;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
    }
    if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
    gchar* line = g_log_writer_format_fields(level, fields, count, FALSE);
    std::fprintf(stderr, "%s\n", line);
    g_free(line);
    return G_LOG_WRITER_HANDLED;
}

// GLib would print informational messages on stdout, which is tolvo-mcp's protocol channel.
void routeGLibMessagesToStandardError() {
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(writeToStandardError, nullptr, nullptr); });
}

GQuark refusalDomain() { return g_quark_from_static_string("tolvo-keyring-no-prompt"); }
constexpr const char* refusalMessage = "The keyring needs the user to unlock or create a collection; this program never prompts";

GVariant* refusePromptSync(SecretService*, SecretPrompt*, GCancellable*, const GVariantType*, GError** error) {
    g_set_error_literal(error, refusalDomain(), 1, refusalMessage);
    return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt*, const GVariantType*, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer userData) {
    GTask* task = g_task_new(self, cancellable, callback, userData);
    g_task_return_new_error(task, refusalDomain(), 1, "%s", refusalMessage);
    g_object_unref(task);
}

GVariant* refusePromptFinish(SecretService*, GAsyncResult* result, GError** error) {
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void initNoPromptServiceClass(gpointer klass, gpointer) {
    auto* serviceClass = static_cast<SecretServiceClass*>(klass);
    serviceClass->prompt_sync = refusePromptSync;
    serviceClass->prompt_async = refusePromptAsync;
    serviceClass->prompt_finish = refusePromptFinish;
}

GType noPromptServiceType() {
    static const GType type =
        g_type_register_static_simple(SECRET_TYPE_SERVICE, "TolvoNoPromptSecretService", sizeof(SecretServiceClass),
                                      initNoPromptServiceClass, sizeof(SecretService), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// Cancels the calls of one operation when its time is up.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), watcher_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
                  expired_ = true;
                  g_cancellable_cancel(cancellable_);
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_; // last: it starts once everything above is ready
};

// The attributes an item is looked up by: the service, and the account unless every account is meant.
class Attributes {
public:
    Attributes(std::string_view service, std::optional<std::string_view> account)
        : service_(service), account_(account.value_or("")), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
        if (account) g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
    }
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table() const { return table_; }

private:
    std::string service_;
    std::string account_;
    GHashTable* table_;
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

bool means(const GError* error, GQuark domain, std::initializer_list<int> codes) {
    if (error->domain != domain) return false;
    for (const int code : codes) {
        if (error->code == code) return true;
    }
    return false;
}

// Classifies and frees a GLib error.
KeyringStatus takeStatus(GError* error) {
    KeyringStatus status = KeyringStatus::failed;
    if (means(error, G_IO_ERROR,
              {G_IO_ERROR_CANCELLED, G_IO_ERROR_TIMED_OUT, G_IO_ERROR_CLOSED, G_IO_ERROR_CONNECTION_REFUSED,
               G_IO_ERROR_BROKEN_PIPE}) ||
        means(error, G_DBUS_ERROR,
              {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_NO_REPLY, G_DBUS_ERROR_TIMEOUT,
               G_DBUS_ERROR_TIMED_OUT, G_DBUS_ERROR_DISCONNECTED, G_DBUS_ERROR_NO_SERVER, G_DBUS_ERROR_SPAWN_EXEC_FAILED,
               G_DBUS_ERROR_SPAWN_FORK_FAILED, G_DBUS_ERROR_SPAWN_CHILD_EXITED, G_DBUS_ERROR_SPAWN_CHILD_SIGNALED,
               G_DBUS_ERROR_SPAWN_FAILED, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND, G_DBUS_ERROR_SPAWN_SERVICE_INVALID})) {
        status = KeyringStatus::unavailable;
    } else if (error->domain == refusalDomain() || means(error, SECRET_ERROR, {SECRET_ERROR_IS_LOCKED})) {
        status = KeyringStatus::interactionNotAllowed;
    }
    g_error_free(error);
    return status;
}

} // namespace

// One connection to the service, made on first use. GLib work runs in a private main context so that
// signals the service sends are delivered, and drained, here instead of piling up in a loop that nobody
// runs (tolvo-mcp has none).
struct SecretServiceKeyring::Session {
    GMainContext* context = nullptr; // made with the first call that may reach the service
    SecretService* service = nullptr;
    bool unavailable = !sessionBusExists();

    ~Session() {
        if (context == nullptr) return;
        g_main_context_push_thread_default(context);
        if (service) g_object_unref(service);
        drain();
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    void drain() {
        while (g_main_context_iteration(context, FALSE)) {}
    }

    KeyringStatus run(std::chrono::milliseconds timeout,
                      const std::function<KeyringStatus(SecretService*, GCancellable*)>& body) {
        if (unavailable) return KeyringStatus::unavailable;
        if (context == nullptr) context = g_main_context_new();
        Deadline deadline(timeout);
        g_main_context_push_thread_default(context);
        KeyringStatus status = KeyringStatus::unavailable;
        if (!service) {
            GError* error = nullptr;
            service = secret_service_open_sync(noPromptServiceType(), nullptr, SECRET_SERVICE_OPEN_SESSION,
                                               deadline.cancellable(), &error);
            // Whatever keeps the service from opening (no bus, nobody owning the name) will not go away.
            if (error) g_error_free(error);
        }
        if (service) status = body(service, deadline.cancellable());
        drain();
        g_main_context_pop_thread_default(context);
        if (deadline.expired() || status == KeyringStatus::unavailable) {
            unavailable = true;
            status = KeyringStatus::unavailable;
        }
        return status;
    }
};

SecretServiceKeyring::SecretServiceKeyring(std::chrono::milliseconds timeout)
    : timeout_(timeout), session_(std::make_unique<Session>()) {
    routeGLibMessagesToStandardError();
}

SecretServiceKeyring::~SecretServiceKeyring() = default;

bool SecretServiceKeyring::isUnavailable() const {
    std::lock_guard lock(mutex_);
    return session_->unavailable;
}

KeyringStatus SecretServiceKeyring::store(std::string_view service, std::string_view account, std::string_view label,
                                          std::string_view secret) {
    std::lock_guard lock(mutex_);
    const Attributes attributes(service, account);
    const std::string labelText(label);
    return session_->run(timeout_, [&](SecretService* proxy, GCancellable* cancellable) {
        GError* error = nullptr;
        // Asking for the default collection first keeps the service from offering to create one (a
        // dialog) or to unlock it (a prompt).
        SecretCollection* collection =
            secret_collection_for_alias_sync(proxy, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
        if (error) return takeStatus(error);
        if (!collection) return KeyringStatus::interactionNotAllowed;
        if (secret_collection_get_locked(collection)) {
            g_object_unref(collection);
            return KeyringStatus::interactionNotAllowed;
        }
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const gboolean stored =
            secret_service_store_sync(proxy, nullptr, attributes.table(), g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)),
                                      labelText.c_str(), value, cancellable, &error);
        secret_value_unref(value);
        g_object_unref(collection);
        return stored ? KeyringStatus::success : takeStatus(error);
    });
}

KeyringLookup SecretServiceKeyring::lookup(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const Attributes attributes(service, account);
    KeyringLookup result;
    result.status = session_->run(timeout_, [&](SecretService* proxy, GCancellable* cancellable) {
        GError* error = nullptr;
        // Secrets are loaded only for unlocked items; a locked one is never unlocked from here.
        ItemList found{secret_service_search_sync(proxy, nullptr, attributes.table(),
                                                  static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                                  cancellable, &error)};
        if (error) return takeStatus(error);
        if (!found.items) return KeyringStatus::itemNotFound;
        KeyringStatus status = KeyringStatus::interactionNotAllowed;
        for (GList* node = found.items; node; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            if (secret_item_get_locked(item)) continue;
            SecretValue* value = secret_item_get_secret(item);
            if (!value) {
                status = KeyringStatus::failed;
                continue;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result.secret.assign(bytes, length);
            secret_value_unref(value);
            return KeyringStatus::success;
        }
        return status;
    });
    if (result.status != KeyringStatus::success) result.secret.clear();
    return result;
}

KeyringStatus SecretServiceKeyring::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const Attributes attributes(service, account);
    return session_->run(timeout_, [&](SecretService* proxy, GCancellable* cancellable) {
        GError* error = nullptr;
        ItemList found{secret_service_search_sync(proxy, nullptr, attributes.table(), SECRET_SEARCH_ALL, cancellable, &error)};
        if (error) return takeStatus(error);
        if (!found.items) return KeyringStatus::itemNotFound;
        KeyringStatus status = KeyringStatus::success;
        for (GList* node = found.items; node; node = node->next) {
            if (!secret_item_delete_sync(static_cast<SecretItem*>(node->data), cancellable, &error)) {
                const KeyringStatus failure = takeStatus(error);
                error = nullptr;
                if (status == KeyringStatus::success) status = failure;
            }
        }
        return status;
    });
}

KeyringStatus SecretServiceKeyring::contains(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const Attributes attributes(service, account);
    return session_->run(timeout_, [&](SecretService* proxy, GCancellable* cancellable) {
        GError* error = nullptr;
        ItemList found{secret_service_search_sync(proxy, nullptr, attributes.table(), SECRET_SEARCH_ALL, cancellable, &error)};
        if (error) return takeStatus(error);
        return found.items ? KeyringStatus::success : KeyringStatus::itemNotFound;
    });
}

KeyringAccounts SecretServiceKeyring::accounts(std::string_view service) {
    std::lock_guard lock(mutex_);
    const Attributes attributes(service, std::nullopt);
    std::set<std::string> accounts;
    KeyringAccounts result;
    result.status = session_->run(timeout_, [&](SecretService* proxy, GCancellable* cancellable) {
        GError* error = nullptr;
        // Attributes only: no secret is loaded and nothing is unlocked.
        ItemList found{secret_service_search_sync(proxy, nullptr, attributes.table(), SECRET_SEARCH_ALL, cancellable, &error)};
        if (error) return takeStatus(error);
        for (GList* node = found.items; node; node = node->next) {
            GHashTable* itemAttributes = secret_item_get_attributes(static_cast<SecretItem*>(node->data));
            if (!itemAttributes) continue;
            if (const auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "account")))
                accounts.insert(account);
            g_hash_table_unref(itemAttributes);
        }
        return KeyringStatus::success;
    });
    if (result.status == KeyringStatus::success) result.accounts.assign(accounts.begin(), accounts.end());
    return result;
}

} // namespace tolvo::platform
