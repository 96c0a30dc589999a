#pragma once
// The shell's shared state: built once by the setup step, registered as the managed state,
// and read by every command that needs it. Only the settings override (under its lock) and
// the deep-link inbox (under its mutex) change after setup.
#include <filesystem>
#include <string>
#include <vector>

#include "chrome/window_chrome.h"
#include "config/settings.h"
#include "deep_link/inbox.h"
#include "error/result.h"
#include "error/settings_error.h"
#include "ipc/app_info.h"
#include "ipc/managed_state.h"
#include "ipc/secure_store.h"

namespace notes_desktop_lib::ipc {

struct AppState {
  AppState(std::string product_name, std::string version, std::vector<std::string> deep_link_schemes,
           platform::url::Url built_in_api, config::Settings settings, std::filesystem::path settings_path,
           SecureStore secure_store, chrome::WindowChrome window_chrome = chrome::kLinuxWindowChrome)
      : product_name(std::move(product_name)),
        version(std::move(version)),
        deep_link_schemes(std::move(deep_link_schemes)),
        settings(std::move(built_in_api), std::move(settings), std::move(settings_path)),
        secure_store(std::move(secure_store)),
        window_chrome(window_chrome) {}

  const std::string product_name;
  const std::string version;
  const std::vector<std::string> deep_link_schemes;
  config::SettingsStore settings;
  const SecureStore secure_store;
  deep_link::DeepLinkInbox deep_link_inbox;
  const chrome::WindowChrome window_chrome;
};

/// What the page learns about the shell: the fixed facts and the effective API server.
/// Fails only when the settings lock is poisoned.
Result<AppInfo, error::SettingsError> build_app_info(const AppState& state);

/// Emits "app-info-changed" with `info` to every window. Never fails: a failed emit is a
/// warning in the log.
void broadcast_app_info(const AppInfo& info);

}  // namespace notes_desktop_lib::ipc
