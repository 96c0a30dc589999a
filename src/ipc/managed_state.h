#pragma once
// The application state as the commands find it: registered once by the setup step before
// any page can call, then shared by every command that needs it.
#include <memory>

namespace notes_desktop_lib::ipc {

/// The shell's shared state (defined with the server settings; opaque to the dispatcher).
struct AppState;

/// Registers the state; a later call replaces nothing and answers false.
bool manage_app_state(std::shared_ptr<AppState> state);

/// The registered state, or nullptr before the setup step registered it.
std::shared_ptr<AppState> managed_app_state();

}  // namespace notes_desktop_lib::ipc
