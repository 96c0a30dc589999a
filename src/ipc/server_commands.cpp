// The server-address commands: app_info, set_api_base_url and reset_api_base_url.
#include "config/api_base_url.h"
#include "ipc/error_conversions.h"
#include "ipc/app_state.h"
#include "ipc/commands.h"

namespace notes_desktop_lib::ipc {
namespace {

// Saves the new override (or none), then answers the new AppInfo and tells every window.
Result<AppInfo, IpcError> change_server(AppState& state, std::optional<platform::url::Url> address) {
  // Saving comes first: a failure returns here, so no window hears of an address that was not
  // kept.
  if (auto saved = config::save_settings(state.settings, std::move(address)); !saved) {
    return Err(error::settings_error_to_ipc_error(saved.error()));
  }
  // Built after the save, so that it carries the new address; the windows and the caller get the
  // same value.
  auto info = build_app_info(state);
  if (!info) return Err(error::settings_error_to_ipc_error(info.error()));
  broadcast_app_info(*info);
  // Moved out only now, because the broadcast above still reads it.
  return std::move(info).value();
}

}  // namespace

Result<AppInfo, IpcError> app_info(AppState& state) {
  auto info = build_app_info(state);
  if (!info) return Err(error::settings_error_to_ipc_error(info.error()));
  return std::move(info).value();
}

Result<AppInfo, IpcError> set_api_base_url(AppState& state, std::string url) {
  auto address = config::validate_api_base_url(url);
  // A refused address returns before `change_server`, so the file and the windows stay untouched
  // and the caller gets the validator's text.
  if (!address) return Err(IpcError::invalid_input(address.error().display()));
  return change_server(state, std::move(address.value()));
}

Result<AppInfo, IpcError> reset_api_base_url(AppState& state) { return change_server(state, std::nullopt); }

}  // namespace notes_desktop_lib::ipc
