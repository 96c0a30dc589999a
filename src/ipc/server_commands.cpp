// The server-address commands (owned with the settings store).
#include "ipc/commands.h"

namespace notes_desktop_lib::ipc {

Result<AppInfo, IpcError> app_info(AppState&) { return Err(error::not_implemented()); }
Result<AppInfo, IpcError> set_api_base_url(AppState&, std::string) { return Err(error::not_implemented()); }
Result<AppInfo, IpcError> reset_api_base_url(AppState&) { return Err(error::not_implemented()); }

}  // namespace notes_desktop_lib::ipc
