#pragma once
// For the platform layer's own files: hooks run when a window has been created, before its
// page loads (the menu bar, the saved geometry). Includes GTK.
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace notes_desktop_lib::platform {

using WindowCreatedHook = std::function<void(const std::string& label, GtkWindow* window)>;

/// Adds a hook for every window created from now on. GTK thread.
void add_window_created_hook(WindowCreatedHook hook);

}  // namespace notes_desktop_lib::platform
