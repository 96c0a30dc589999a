// The session-token commands: the current server's entry in the secret store.
#include "ipc/app_state.h"
#include "ipc/commands.h"
#include "ipc/secure_store.h"

namespace notes_desktop_lib::ipc {

void session_token_get(AppState& state, Reply<std::optional<std::string>> reply) {
  get_session_token(state.secure_store, state.settings, std::move(reply));
}

void session_token_set(AppState& state, std::string token, Reply<void> reply) {
  set_session_token(state.secure_store, state.settings, std::move(token), std::move(reply));
}

void session_token_clear(AppState& state, Reply<void> reply) {
  clear_session_token(state.secure_store, state.settings, std::move(reply));
}

}  // namespace notes_desktop_lib::ipc
