#pragma once
// The test-only view into the native menu for end-to-end tests, active only when automation
// was asked for explicitly. GTK-free.

namespace notes_desktop_lib::platform {

/// In an automation run, gives the main page the "orvuMenuProbe" message handler:
/// {op: "accelerators", ids: [...]} answers {id: shown accelerator or null}; {op: "activate",
/// id} chooses the item and answers whether it could; {op: "windows"} answers the open
/// windows' labels; {op: "close", label} closes that window as a window manager would
/// (gtk_window_close) and answers whether it existed. Does nothing otherwise. GTK thread.
void install_menu_probe();

}  // namespace notes_desktop_lib::platform
