#pragma once
// The error value of our shell framework layer (windows, menus, web views, runtime).
// Only its debug form is ever shown, and only in the log.
#include <string>

namespace notes_desktop_lib::platform {

struct FrameworkError {
  /// e.g. "WindowNotFound(\"settings\")" or "Gtk(\"could not create window\")".
  std::string debug;
};

}  // namespace notes_desktop_lib::platform
