#pragma once
// The desktop's credential store: the freedesktop Secret Service on the session bus, reached
// through libsecret. GTK-free. Every call blocks (D-Bus round trips, possibly an unlock prompt),
// so callers run it off the GTK thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace notes_desktop_lib::platform {

/// Why the credential store could not do what was asked.
struct CredentialError {
  enum class Kind {
    NoDefaultStore,   // no Secret Service could be reached or opened
    NotSupported,     // the service cannot do the operation
    NoStorageAccess,  // the collection or item is locked, or access was refused
    PlatformFailure,  // any other failure of the service or the bus
    BadEncoding,      // the stored secret is not UTF-8
    Ambiguous,        // several items match one entry
  };
  Kind kind = Kind::PlatformFailure;
  std::string text;
};

/// One entry: the item whose attributes "service" and "username" are these values.
struct CredentialEntry {
  std::string service;
  std::string user;
};

/// A connection to the Secret Service with an encrypted session. Shared and thread-safe: its
/// operations run one at a time, each from its first round trip to its last.
class CredentialStore {
 public:
  /// Connects to "org.freedesktop.secrets" and opens the encrypted session
  /// "dh-ietf1024-sha256-aes128-cbc-pkcs7"; the error's text says why when it cannot.
  static Result<std::shared_ptr<CredentialStore>, CredentialError> open();

  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  /// The secret of the entry, or nothing when no item matches (nothing is unlocked then). A
  /// locked item is unlocked first (the desktop may prompt); if it stays locked the answer is
  /// NoStorageAccess.
  Result<std::optional<std::string>, CredentialError> read(const CredentialEntry& entry) const;

  /// Replaces the secret of the entry's item, or creates the item in the default collection
  /// with the label "keyring:" + user + "@" + service.
  Result<void, CredentialError> write(const CredentialEntry& entry, std::string_view secret) const;

  /// Deletes the entry's item; answers false when there was none (nothing is unlocked then).
  Result<bool, CredentialError> remove(const CredentialEntry& entry) const;

 private:
  struct Impl;
  explicit CredentialStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace notes_desktop_lib::platform
