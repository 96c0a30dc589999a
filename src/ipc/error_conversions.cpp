#include "error/conversions.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace notes_desktop_lib::error {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto l = platform::log::get("notes_desktop_lib::error");
  return l;
}

// Quoted with JSON escapes, so a path or system text with quotes or line breaks stays one
// readable log line.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

std::string SettingsError::debug() const {
  switch (kind) {
    case Kind::Write: return "Write { path: " + quoted(path) + ", source: " + quoted(detail) + " }";
    case Kind::Encode: return "Encode(" + quoted(detail) + ")";
    case Kind::Poisoned: return "Poisoned";
  }
  return "Poisoned";
}

std::string SettingsError::message() const {
  switch (kind) {
    case Kind::Write: return "could not write settings to " + path;
    case Kind::Encode: return "could not encode settings";
    case Kind::Poisoned: return "settings lock poisoned";
  }
  return "settings lock poisoned";
}

IpcError secure_storage_error_to_ipc_error(SecureStorageError error) {
  std::string message = error.message();
  switch (error.kind) {
    case SecureStorageError::Kind::Unavailable:
      return {IpcErrorKind::SecureStorageUnavailable, std::move(message)};
    case SecureStorageError::Kind::Denied:
      return {IpcErrorKind::SecureStorageDenied, std::move(message)};
    case SecureStorageError::Kind::InvalidToken:
      return {IpcErrorKind::InvalidInput, std::move(message)};
    case SecureStorageError::Kind::Failed:
      break;
  }
  logger()->error("credential store error: {}", message);
  return {IpcErrorKind::Internal, std::move(message)};
}

IpcError settings_error_to_ipc_error(SettingsError error) {
  logger()->error("settings error: {}", error.debug());
  return {IpcErrorKind::Internal, error.message()};
}

IpcError framework_error_to_ipc_error(platform::FrameworkError error) {
  logger()->error("shell framework (GTK/WebKitGTK) error: {}", error.debug);
  return IpcError::internal("internal error");
}

}  // namespace notes_desktop_lib::error
