// The session-token commands: the current server's entry in the secret store.
#include "ipc/app_state.h"
#include "ipc/commands.h"
#include "ipc/secure_store.h"

namespace notes_desktop_lib::ipc {

Result<std::optional<std::string>, IpcError> session_token_get(AppState& state) {
  return get_session_token(state.secure_store, state.settings);
}

Result<void, IpcError> session_token_set(AppState& state, std::string token) {
  return set_session_token(state.secure_store, state.settings, std::move(token));
}

Result<void, IpcError> session_token_clear(AppState& state) {
  return clear_session_token(state.secure_store, state.settings);
}

}  // namespace notes_desktop_lib::ipc
