#pragma once
// Secure session storage: one session token per API server in the desktop's secret store.
// The blocking operations run on the runtime's blocking pool, never on the GTK thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "error/ipc_error.h"
#include "error/secure_storage_error.h"
#include "platform/secret_store.h"

namespace notes_desktop_lib::ipc {

using error::SecureStorageError;

/// Shared, immutable handle: the service name and either the open credential store or the
/// reason it could not be opened. Probed once at start-up.
class SecureStore {
 public:
  /// Opens the platform store; on failure keeps the failure's text as the reason.
  static SecureStore probe(std::string service);
  /// A store that is unavailable for `reason` (tests, and start-up without a bus).
  static SecureStore unavailable(std::string service, std::string reason);
  static SecureStore with(std::string service, std::shared_ptr<platform::CredentialStore> store);

  const std::string& service() const { return service_; }
  bool available() const { return store_ != nullptr; }
  const std::string& unavailable_reason() const { return reason_; }
  const std::shared_ptr<platform::CredentialStore>& store() const { return store_; }

 private:
  std::string service_;
  std::shared_ptr<platform::CredentialStore> store_;
  std::string reason_;
};

/// The entry of the session of the server at `address` (its normalised text):
/// user "session@" + address; or Unavailable with the start-up reason.
Result<platform::CredentialEntry, SecureStorageError> session_entry(const SecureStore& store,
                                                                     std::string_view address);

/// The token unchanged, or InvalidToken naming the first rule it breaks.
Result<std::string, SecureStorageError> validate_session_token(std::string token);

/// Credential-store failure → secure-storage error.
SecureStorageError map_credential_error(platform::CredentialError error);

/// The stored token of the server, nothing when there is none. Blocking.
Result<std::optional<std::string>, SecureStorageError> read_session_token(const SecureStore& store,
                                                                           const std::string& address);
/// Stores `token` (already validated) for the server, replacing an earlier one. Blocking.
Result<void, SecureStorageError> write_session_token(const SecureStore& store, const std::string& address,
                                                     const std::string& token);
/// Deletes the server's token; no token counts as success. Blocking.
Result<void, SecureStorageError> delete_session_token(const SecureStore& store, const std::string& address);

}  // namespace notes_desktop_lib::ipc

namespace notes_desktop_lib::config {
class SettingsStore;
}

namespace notes_desktop_lib::ipc {

/// The bodies of the three session-token commands, given the parts of the application state
/// they read: the effective address under the settings read lock, then the store on the
/// blocking pool, whose job answers `reply`. They never wait for the store.
void get_session_token(const SecureStore& store, const config::SettingsStore& settings,
                       error::Reply<std::optional<std::string>> reply);
void set_session_token(const SecureStore& store, const config::SettingsStore& settings, std::string token,
                       error::Reply<void> reply);
void clear_session_token(const SecureStore& store, const config::SettingsStore& settings, error::Reply<void> reply);

}  // namespace notes_desktop_lib::ipc
