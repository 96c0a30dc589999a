/*
 * Keeps a session token in the platform's credential store, in an entry named after the current
 * API address. The get, set and clear commands take that address from the settings, then run the
 * store operation on the blocking pool and answer through the reply. A SecureStore whose store
 * could not be opened carries the reason instead; session_entry checks for this first and so
 * guards the later uses of store.store(). Tokens are validated before the set command stores them
 * and again after they are read.
 */
#include "ipc/secure_store.h"

#include "config/settings.h"
#include "ipc/error_conversions.h"
#include "platform/runtime.h"

#include <utility>

namespace notes_desktop_lib::ipc {

// A failed open is not returned as an error. Its text is kept in the object, and session_entry
// reports it when an operation is tried.
SecureStore SecureStore::probe(std::string service) {
  auto opened = platform::CredentialStore::open();
  if (!opened) return unavailable(std::move(service), std::move(opened).error().text);
  return with(std::move(service), std::move(opened).value());
}

SecureStore SecureStore::unavailable(std::string service, std::string reason) {
  SecureStore s;
  s.service_ = std::move(service);
  s.reason_ = std::move(reason);
  return s;
}

SecureStore SecureStore::with(std::string service, std::shared_ptr<platform::CredentialStore> store) {
  SecureStore s;
  s.service_ = std::move(service);
  s.store_ = std::move(store);
  return s;
}

Result<platform::CredentialEntry, SecureStorageError> session_entry(const SecureStore& store,
                                                                     std::string_view address) {
  if (!store.available()) return Err(SecureStorageError::unavailable(store.unavailable_reason()));
  // The address is part of the entry name, so tokens for different addresses do not overwrite each
  // other.
  return platform::CredentialEntry{store.service(), "session@" + std::string(address)};
}

Result<std::string, SecureStorageError> validate_session_token(std::string token) {
  if (token.empty()) return Err(SecureStorageError::invalid_token("token is empty"));
  // Exactly 8192 bytes still pass.
  if (token.size() > 8192) return Err(SecureStorageError::invalid_token("token is longer than 8 KiB"));
  for (unsigned char c : token) {
    // 0x21 to 0x7E is printable ASCII without the space. The bytes of any non-ASCII UTF-8
    // character are 0x80 or higher and fail the upper bound.
    if (c < 0x21 || c > 0x7E) {
      return Err(SecureStorageError::invalid_token("token contains whitespace, control or non-ascii characters"));
    }
  }
  return token;
}

SecureStorageError map_credential_error(platform::CredentialError error) {
  using K = platform::CredentialError::Kind;
  // Without a default label, a compiler can warn about a kind that has no case. Kinds that leave
  // the switch are reported as a general failure.
  switch (error.kind) {
    case K::NoDefaultStore:
    case K::NotSupported:
      return SecureStorageError::unavailable(std::move(error.text));
    case K::NoStorageAccess:
      return SecureStorageError::denied();
    case K::PlatformFailure:
    case K::BadEncoding:
    case K::Ambiguous:
      break;
  }
  return SecureStorageError::failed(std::move(error.text));
}

Result<std::optional<std::string>, SecureStorageError> read_session_token(const SecureStore& store,
                                                                           const std::string& address) {
  auto entry = session_entry(store, address);
  if (!entry) return Err(std::move(entry).error());
  auto secret = store.store()->read(*entry);
  if (!secret) return Err(map_credential_error(std::move(secret).error()));
  // An absent entry is a success without a value, so callers can tell "no token" from a failed
  // read.
  if (!secret->has_value()) return std::optional<std::string>();
  // A secret another program left in our entry must not reach the page unchecked.
  auto valid = validate_session_token(std::move(**secret));
  if (!valid) return Err(std::move(valid).error());
  return std::optional<std::string>(std::move(valid).value());
}

// Stores the token as given; set_session_token has validated it by then, and any new caller must
// do the same.
Result<void, SecureStorageError> write_session_token(const SecureStore& store, const std::string& address,
                                                     const std::string& token) {
  auto entry = session_entry(store, address);
  if (!entry) return Err(std::move(entry).error());
  if (auto r = store.store()->write(*entry, token); !r) return Err(map_credential_error(std::move(r).error()));
  return Ok{};
}

Result<void, SecureStorageError> delete_session_token(const SecureStore& store, const std::string& address) {
  auto entry = session_entry(store, address);
  if (!entry) return Err(std::move(entry).error());
  if (auto r = store.store()->remove(*entry); !r) return Err(map_credential_error(std::move(r).error()));
  return Ok{};
}

}  // namespace notes_desktop_lib::ipc

namespace notes_desktop_lib::ipc {
namespace {

// Flattens two layers of failure into one IpcError: the outer says that the task itself failed,
// the inner that the store operation did.
template <class T>
Result<T, error::IpcError> joined(platform::runtime::Joined<Result<T, SecureStorageError>> outcome) {
  if (!outcome) return Err(error::IpcError::internal("secure storage task failed: " + outcome.error()));
  auto result = std::move(outcome).value();
  if (!result) return Err(error::secure_storage_error_to_ipc_error(std::move(result).error()));
  // A void result has no value to move out, so the other branch must not be compiled for it.
  if constexpr (std::is_void_v<T>) {
    return Ok{};
  } else {
    return std::move(result).value();
  }
}

Result<std::string, error::IpcError> address_of(const config::SettingsStore& settings) {
  auto current = config::current_api_base_url(settings);
  if (!current) return Err(error::settings_error_to_ipc_error(std::move(current).error()));
  return current->url.href();
}

// Runs the store operation on the blocking pool; its job answers.
template <class T, class Job>
void on_store(Job job, error::Reply<T> reply) {
  // The job may run after the command has returned, so it must own its data. The commands
  // therefore capture the store by copy and move the strings in.
  platform::runtime::spawn_blocking_then(std::move(job), [reply = std::move(reply)](auto outcome) {
    reply(joined<T>(std::move(outcome)));
  });
}

}  // namespace

void get_session_token(const SecureStore& store, const config::SettingsStore& settings,
                       error::Reply<std::optional<std::string>> reply) {
  auto address = address_of(settings);
  // A settings error is answered at once, and no job is started.
  if (!address) return reply(Err(std::move(address).error()));
  on_store<std::optional<std::string>>(
      [store, a = std::move(address).value()] { return read_session_token(store, a); }, std::move(reply));
}

void set_session_token(const SecureStore& store, const config::SettingsStore& settings, std::string token,
                       error::Reply<void> reply) {
  // Comes first, so a bad token is refused before the settings are read or a job is queued.
  auto valid = validate_session_token(std::move(token));
  if (!valid) return reply(Err(error::secure_storage_error_to_ipc_error(std::move(valid).error())));
  auto address = address_of(settings);
  if (!address) return reply(Err(std::move(address).error()));
  on_store<void>([store, a = std::move(address).value(),
                  t = std::move(valid).value()] { return write_session_token(store, a, t); },
                 std::move(reply));
}

void clear_session_token(const SecureStore& store, const config::SettingsStore& settings, error::Reply<void> reply) {
  // The address is fixed at the time of the call; a settings change while the job waits does not
  // redirect the deletion to another entry.
  auto address = address_of(settings);
  if (!address) return reply(Err(std::move(address).error()));
  on_store<void>([store, a = std::move(address).value()] { return delete_session_token(store, a); },
                 std::move(reply));
}

}  // namespace notes_desktop_lib::ipc
