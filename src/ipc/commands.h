#pragma once
// The bodies of the commands that live in this module. Each runs on a worker thread of the
// async runtime after its arguments were read, and answers its value or an IpcError. A body
// with blocking work (the secret store, the save dialog) or work on the GTK thread never waits
// for it: it chains that work and answers through its Reply when the work is done, so no
// worker is held while a dialog or a keyring prompt is open.
// `open_settings` lives in chrome/, `set_menu_shortcuts` in menu/.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "deep_link/deep_link.h"
#include "error/ipc_error.h"
#include "error/result.h"
#include "ipc/app_info.h"
#include "ipc/managed_state.h"

namespace notes_desktop_lib::ipc {

using error::IpcError;
using error::Reply;

/// `app_info`: the product, version, platform, schemes and the effective API server.
Result<AppInfo, IpcError> app_info(AppState& state);
/// `set_api_base_url`: validates `url`, stores it, broadcasts "app-info-changed".
Result<AppInfo, IpcError> set_api_base_url(AppState& state, std::string url);
/// `reset_api_base_url`: removes the override, broadcasts "app-info-changed".
Result<AppInfo, IpcError> reset_api_base_url(AppState& state);

/// `session_token_get`: the current server's token, nothing when signed out.
void session_token_get(AppState& state, Reply<std::optional<std::string>> reply);
/// `session_token_set`: validates and stores `token` for the current server.
void session_token_set(AppState& state, std::string token, Reply<void> reply);
/// `session_token_clear`: deletes the current server's token.
void session_token_clear(AppState& state, Reply<void> reply);

/// `take_pending_deep_links`: drains the inbox; later links arrive as events.
Result<std::vector<deep_link::DeepLink>, IpcError> take_pending_deep_links(AppState& state);

/// `open_external`: opens an allowed URL in the system browser.
void open_external(AppState& state, std::string url, Reply<void> reply);
/// `save_export`: the save dialog and the atomic write; false when the user cancelled.
void save_export(std::string file_name, std::vector<std::uint8_t> bytes, Reply<bool> reply);

}  // namespace notes_desktop_lib::ipc
