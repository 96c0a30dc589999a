#pragma once
// The one error a command answers with, serialised as {"kind", "message"}.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace notes_desktop_lib::error {

/// Error categories the frontend can handle.
enum class IpcErrorKind { InvalidInput, SecureStorageUnavailable, SecureStorageDenied, Internal };

inline std::string_view to_wire(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::InvalidInput: return "invalidInput";
    case IpcErrorKind::SecureStorageUnavailable: return "secureStorageUnavailable";
    case IpcErrorKind::SecureStorageDenied: return "secureStorageDenied";
    case IpcErrorKind::Internal: return "internal";
  }
  return "internal";
}

struct IpcError {
  IpcErrorKind kind = IpcErrorKind::Internal;
  std::string message;

  static IpcError make(IpcErrorKind kind, std::string_view text) { return {kind, std::string(text)}; }
  static IpcError invalid_input(std::string_view text) { return make(IpcErrorKind::InvalidInput, text); }
  static IpcError internal(std::string_view text) { return make(IpcErrorKind::Internal, text); }

  nlohmann::json to_json() const {
    nlohmann::json j = nlohmann::json::object();
    j["kind"] = to_wire(kind);
    j["message"] = message;
    return j;
  }
  bool operator==(const IpcError&) const = default;
};

}  // namespace notes_desktop_lib::error
