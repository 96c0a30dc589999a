#pragma once
// For the window layer only: puts the application menu bar into a window. Includes GTK.
#include <gtk/gtk.h>

namespace notes_desktop_lib::platform {

/// Shows the application menu bar at the top of `window` (its content moves below the bar)
/// and makes the menu's accelerators work there. Call before the window is first shown; a
/// window created before the menu exists gets it when the menu is installed. Main thread only.
void attach_app_menu(GtkWindow* window);

}  // namespace notes_desktop_lib::platform
