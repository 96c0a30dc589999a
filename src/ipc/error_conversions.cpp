/*
 * Maps storage and settings errors onto the kinds a command can answer with, and writes that
 * answer as JSON. Only the cases that end as Internal leave a log line; the others go back to the
 * caller unlogged.
 */
#include "ipc/error_conversions.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace notes_desktop_lib::error {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto l = platform::log::get("notes_desktop_lib::error");
  return l;
}

}  // namespace

nlohmann::ordered_json ipc_error_to_json(const IpcError& error) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // An ordered_json keeps insertion order, so these two assignments fix the key order in the
  // dumped text.
  j["kind"] = to_wire(error.kind);
  j["message"] = error.message;
  return j;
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
  // Only Failed breaks out of the switch to get here. The line must come before the return, which
  // moves message away.
  logger()->error("credential store error: {}", message);
  return {IpcErrorKind::Internal, std::move(message)};
}

IpcError settings_error_to_ipc_error(SettingsError error) {
  logger()->error("settings error: {}", error.debug());
  return {IpcErrorKind::Internal, error.message()};
}


}  // namespace notes_desktop_lib::error
