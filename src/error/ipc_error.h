#pragma once
// The one error a command answers with, serialised as an object with the members `kind` and
// `message` (ipc/error_conversions.h writes it).
#include <functional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace notes_desktop_lib::error {

/// Error categories the frontend can handle.
enum class IpcErrorKind { InvalidInput, SecureStorageUnavailable, SecureStorageDenied, Internal };

/// The kind's wire name ("invalidInput", ...).
inline std::string_view to_wire(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::InvalidInput: return "invalidInput";
    case IpcErrorKind::SecureStorageUnavailable: return "secureStorageUnavailable";
    case IpcErrorKind::SecureStorageDenied: return "secureStorageDenied";
    case IpcErrorKind::Internal: return "internal";
  }
  return "internal";
}

/// A failed command as the page receives it: a kind and a short English sentence for people.
struct IpcError {
  IpcErrorKind kind = IpcErrorKind::Internal;
  std::string message;

  /// The error of `kind` whose message is a copy of `text`.
  static IpcError make(IpcErrorKind kind, std::string_view text) { return {kind, std::string(text)}; }
  static IpcError invalid_input(std::string_view text) { return make(IpcErrorKind::InvalidInput, text); }
  static IpcError internal(std::string_view text) { return make(IpcErrorKind::Internal, text); }

  bool operator==(const IpcError&) const = default;
};

/// How a command that finishes later (after a job on the blocking pool or a step on the GTK
/// thread) answers: called once, from any thread, with its value or its IpcError.
template <class T>
using Reply = std::function<void(Result<T, IpcError>)>;

/// The answer of a command whose body has not been written yet: a fault, never a success.
inline IpcError not_implemented() { return IpcError::internal("internal error"); }

}  // namespace notes_desktop_lib::error
