/*
 * Gathers the app info from the shared state and the settings store, and announces a given info to
 * the windows as an event.
 */
#include "ipc/app_state.h"

#include "ipc/events.h"
#include "platform/log.h"

namespace notes_desktop_lib::ipc {

Result<AppInfo, error::SettingsError> build_app_info(const AppState& state) {
  auto effective = config::current_api_base_url(state.settings);
  // The settings are read first, so a failure returns the error before any field is filled in.
  if (!effective) return Err(effective.error());
  AppInfo info;
  info.product_name = state.product_name;
  info.version = state.version;
  info.platform = Platform::Linux;
  info.deep_link_schemes = state.deep_link_schemes;
  info.api_base_url = effective->url.href();
  info.api_base_url_is_default = effective->is_built_in;
  info.secure_storage_available = state.secure_store.available();
  info.window_chrome = state.window_chrome;
  return info;
}

void broadcast_app_info(const AppInfo& info) {
  auto emitted = events().emit(AppInfoChanged{info});
  // A failed emit ends here, so callers get no sign of it.
  if (!emitted) platform::log::get("notes_desktop_lib::ipc")->warn("could not broadcast app info: {}", emitted.error());
}

}  // namespace notes_desktop_lib::ipc
