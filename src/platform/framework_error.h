#pragma once
// The error value of our shell framework layer (windows, menus, web views, runtime), and its
// conversion into the IpcError a command answers with. Only its debug form is ever shown, and
// only in the log.
#include <string>

#include "error/ipc_error.h"

namespace notes_desktop_lib::platform {

struct FrameworkError {
  /// e.g. "WindowNotFound(\"settings\")" or "Gtk(\"could not create window\")".
  std::string debug;
};

}  // namespace notes_desktop_lib::platform

namespace notes_desktop_lib::error {

/// Logs the framework error's debug form (target notes_desktop_lib::error) and answers
/// {"internal", "internal error"}: the detail never reaches the page. Any thread.
IpcError framework_error_to_ipc_error(platform::FrameworkError error);

}  // namespace notes_desktop_lib::error
