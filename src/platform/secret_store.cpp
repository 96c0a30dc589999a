#include "platform/secret_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <mutex>
#include <utility>

namespace notes_desktop_lib::platform {
namespace {

constexpr const char* kSessionAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

// The name is not matched, so items written by other programs with the same two attributes
// are found too.
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

struct ErrorGuard {
  GError* error = nullptr;
  ~ErrorGuard() { g_clear_error(&error); }
};

std::string error_text(const GError* error) {
  if (!error) return "unknown error";
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  std::string text = copy->message ? copy->message : "unknown error";
  g_error_free(copy);
  return text;
}

CredentialError from_gerror(const GError* error) {
  using K = CredentialError::Kind;
  K kind = K::PlatformFailure;
  if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    kind = K::NoStorageAccess;
  } else if (error && error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
        kind = K::NoStorageAccess;
        break;
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        kind = K::NoDefaultStore;
        break;
      case G_DBUS_ERROR_NOT_SUPPORTED:
      case G_DBUS_ERROR_UNKNOWN_METHOD:
        kind = K::NotSupported;
        break;
      default:
        break;
    }
  }
  return CredentialError{kind, error_text(error)};
}

CredentialError locked_error() {
  return CredentialError{CredentialError::Kind::NoStorageAccess, "the secret store is locked"};
}

struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

GHashTable* attributes_of(const CredentialEntry& entry) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>(entry.user.c_str()));
  return attributes;
}

// Unlocks a locked item or collection, which may show the desktop's unlock prompt. Staying
// locked (prompt dismissed, no prompter) is a refusal, never "nothing stored".
Result<void, CredentialError> ensure_unlocked(SecretService* service, gpointer object, bool locked) {
  if (!locked) return Ok{};
  GList one = {object, nullptr, nullptr};
  GList* unlocked = nullptr;
  ErrorGuard e;
  gint count = secret_service_unlock_sync(service, &one, nullptr, &unlocked, &e.error);
  g_list_free_full(unlocked, g_object_unref);
  if (e.error) return Err(CredentialError{CredentialError::Kind::NoStorageAccess, error_text(e.error)});
  if (count < 1) return Err(locked_error());
  return Ok{};
}

}  // namespace

struct CredentialStore::Impl {
  SecretService* service = nullptr;
  // Held for each whole operation. The blocking pool calls in from several threads at once,
  // the sync calls share one service proxy, and every operation takes several round trips
  // (search, unlock, then load, store or delete): interleaved, one call deletes the item
  // another has just found, or two unlock the same collection at once.
  std::mutex operation;
  ~Impl() { g_clear_object(&service); }

  // Unlocks the default collection if it is locked; true when it was locked and now is not.
  Result<bool, CredentialError> unlock_default_collection() const {
    ErrorGuard e;
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &e.error);
    // A failed lookup is the service's error; only a clean "no such alias" means there is
    // no collection yet (it is created, unlocked, with the first item).
    if (!collection) {
      if (e.error) return Err(from_gerror(e.error));
      return false;
    }
    const bool locked = secret_collection_get_locked(collection);
    auto unlocked = ensure_unlocked(service, collection, locked);
    g_object_unref(collection);
    if (!unlocked) return Err(std::move(unlocked).error());
    return locked;
  }

  // The one item of the entry (unlocked), nothing when none exists. The search answers locked
  // items too (their attributes are not secret), so finding none means there is no entry:
  // reading and deleting then answer at once, without an unlock prompt for a signed-out user.
  // Only a write, which creates the item in the default collection, unlocks it first.
  Result<SecretItem*, CredentialError> find(const CredentialEntry& entry, ItemList& holder, bool for_writing) const {
    GHashTable* attributes = attributes_of(entry);
    ErrorGuard e;
    holder.items = secret_service_search_sync(service, &kSchema, attributes, SECRET_SEARCH_ALL, nullptr, &e.error);
    g_hash_table_unref(attributes);
    if (e.error) return Err(from_gerror(e.error));
    if (!holder.items) {
      if (!for_writing) return static_cast<SecretItem*>(nullptr);
      auto unlocked = unlock_default_collection();
      if (!unlocked) return Err(std::move(unlocked).error());
      // An item another program stored meanwhile is replaced, not doubled.
      if (*unlocked) return find(entry, holder, for_writing);
      return static_cast<SecretItem*>(nullptr);
    }
    if (holder.items->next) {
      return Err(CredentialError{CredentialError::Kind::Ambiguous, "several entries match the session entry"});
    }
    auto* item = SECRET_ITEM(holder.items->data);
    if (auto r = ensure_unlocked(service, item, secret_item_get_locked(item)); !r) return Err(std::move(r).error());
    return item;
  }
};

CredentialStore::CredentialStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CredentialStore::~CredentialStore() = default;

Result<std::shared_ptr<CredentialStore>, CredentialError> CredentialStore::open() {
  ErrorGuard e;
  // A private service object rather than libsecret's process-wide one: its lifetime is ours.
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &e.error);
  if (!service) return Err(CredentialError{CredentialError::Kind::NoDefaultStore, error_text(e.error)});
  auto impl = std::make_unique<Impl>();
  impl->service = service;
  if (!secret_service_ensure_session_sync(service, nullptr, &e.error)) {
    return Err(CredentialError{CredentialError::Kind::NoDefaultStore, error_text(e.error)});
  }
  const char* algorithm = secret_service_get_session_algorithms(service);
  if (!algorithm || std::string_view(algorithm) != kSessionAlgorithm) {
    return Err(CredentialError{CredentialError::Kind::NotSupported,
                               "the secret service offers no encrypted session"});
  }
  return std::shared_ptr<CredentialStore>(new CredentialStore(std::move(impl)));
}

Result<std::optional<std::string>, CredentialError> CredentialStore::read(const CredentialEntry& entry) const {
  std::lock_guard lock(impl_->operation);
  ItemList holder;
  auto found = impl_->find(entry, holder, false);
  if (!found) return Err(std::move(found).error());
  SecretItem* item = *found;
  if (!item) return std::optional<std::string>();
  ErrorGuard e;
  if (!secret_item_load_secret_sync(item, nullptr, &e.error)) return Err(from_gerror(e.error));
  SecretValue* value = secret_item_get_secret(item);
  if (!value) return Err(locked_error());
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  if (!g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr)) {
    return Err(CredentialError{CredentialError::Kind::BadEncoding, "the stored secret is not UTF-8"});
  }
  return std::optional<std::string>(std::move(secret));
}

Result<void, CredentialError> CredentialStore::write(const CredentialEntry& entry, std::string_view secret) const {
  std::lock_guard lock(impl_->operation);
  ItemList holder;
  auto found = impl_->find(entry, holder, true);
  if (!found) return Err(std::move(found).error());
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  ErrorGuard e;
  bool stored = false;
  if (SecretItem* item = *found) {
    stored = secret_item_set_secret_sync(item, value, nullptr, &e.error);
  } else {
    // find() has already unlocked the default collection, or failed.
    const std::string label = "keyring:" + entry.user + "@" + entry.service;
    GHashTable* attributes = attributes_of(entry);
    stored = secret_service_store_sync(impl_->service, &kSchema, attributes, SECRET_COLLECTION_DEFAULT,
                                       label.c_str(), value, nullptr, &e.error);
    g_hash_table_unref(attributes);
  }
  secret_value_unref(value);
  if (!stored) return Err(from_gerror(e.error));
  return Ok{};
}

Result<bool, CredentialError> CredentialStore::remove(const CredentialEntry& entry) const {
  std::lock_guard lock(impl_->operation);
  ItemList holder;
  auto found = impl_->find(entry, holder, false);
  if (!found) return Err(std::move(found).error());
  SecretItem* item = *found;
  if (!item) return false;
  ErrorGuard e;
  if (!secret_item_delete_sync(item, nullptr, &e.error)) return Err(from_gerror(e.error));
  return true;
}

}  // namespace notes_desktop_lib::platform
