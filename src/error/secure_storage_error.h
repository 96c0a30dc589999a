#pragma once
// Why a session-token operation failed. Converted into an IpcError at the command boundary.
#include <string>
#include <utility>

namespace notes_desktop_lib::error {

struct SecureStorageError {
  enum class Kind {
    Unavailable,   // detail: why the store could not be opened at start-up
    Denied,        // the store is locked or refused access
    Failed,        // detail: the store's error text
    InvalidToken,  // detail: the token rule that failed
  };
  Kind kind = Kind::Failed;
  std::string detail;

  static SecureStorageError unavailable(std::string reason) { return {Kind::Unavailable, std::move(reason)}; }
  static SecureStorageError denied() { return {Kind::Denied, {}}; }
  static SecureStorageError failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  static SecureStorageError invalid_token(std::string rule) { return {Kind::InvalidToken, std::move(rule)}; }

  /// The display text, which is also the message the page receives.
  std::string message() const {
    switch (kind) {
      case Kind::Unavailable: return "secure storage is unavailable: " + detail;
      case Kind::Denied: return "secure storage is locked or access was denied";
      case Kind::Failed: return "secure storage failed: " + detail;
      case Kind::InvalidToken: return "invalid session token: " + detail;
    }
    return "secure storage failed: " + detail;
  }
};

}  // namespace notes_desktop_lib::error
