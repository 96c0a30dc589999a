#pragma once
// The bodies of the commands that live in this module. Each runs on a worker thread of the
// async runtime after its arguments were read, and answers its value or an IpcError; blocking
// work goes to the runtime's blocking pool (platform/runtime.h) and is awaited there.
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

/// `app_info`: the product, version, platform, schemes and the effective API server.
Result<AppInfo, IpcError> app_info(AppState& state);
/// `set_api_base_url`: validates `url`, stores it, broadcasts "app-info-changed".
Result<AppInfo, IpcError> set_api_base_url(AppState& state, std::string url);
/// `reset_api_base_url`: removes the override, broadcasts "app-info-changed".
Result<AppInfo, IpcError> reset_api_base_url(AppState& state);

/// `session_token_get`: the current server's token, nothing when signed out.
Result<std::optional<std::string>, IpcError> session_token_get(AppState& state);
/// `session_token_set`: validates and stores `token` for the current server.
Result<void, IpcError> session_token_set(AppState& state, std::string token);
/// `session_token_clear`: deletes the current server's token.
Result<void, IpcError> session_token_clear(AppState& state);

/// `take_pending_deep_links`: drains the inbox; later links arrive as events.
Result<std::vector<deep_link::DeepLink>, IpcError> take_pending_deep_links(AppState& state);

/// `open_external`: opens an allowed URL in the system browser.
Result<void, IpcError> open_external(AppState& state, std::string url);
/// `save_export`: the save dialog and the atomic write; false when the user cancelled.
Result<bool, IpcError> save_export(std::string file_name, std::vector<std::uint8_t> bytes);

}  // namespace notes_desktop_lib::ipc
