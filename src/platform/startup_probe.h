#pragma once
// The start-up benchmark's view into the shell, active only when ORVU_STARTUP_PROBE=1. GTK-free.

namespace notes_desktop_lib::platform {

/// With ORVU_STARTUP_PROBE=1, the main page reports its "orvu:first-screen" mark and the shell
/// prints "startup first_screen_us=N" on standard output: microseconds since T_EXEC_US (the
/// launcher's wall-clock stamp taken just before exec). Any other "orvu:" marks set before it
/// are printed too ("startup mark NAME=N"). Does nothing otherwise. GTK thread.
void install_startup_probe();

/// With ORVU_STARTUP_PROBE=1, prints "startup mark shell:NAME=N" at once (microseconds since
/// T_EXEC_US), so the shell's own steps before the page runs can be told apart. Any thread.
void startup_mark(const char* name);

}  // namespace notes_desktop_lib::platform
