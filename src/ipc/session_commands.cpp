// The session-token commands (owned with the secure store).
#include "ipc/commands.h"

namespace notes_desktop_lib::ipc {

Result<std::optional<std::string>, IpcError> session_token_get(AppState&) { return Err(error::not_implemented()); }
Result<void, IpcError> session_token_set(AppState&, std::string) { return Err(error::not_implemented()); }
Result<void, IpcError> session_token_clear(AppState&) { return Err(error::not_implemented()); }

}  // namespace notes_desktop_lib::ipc
