#pragma once
// The command boundary of `set_menu_shortcuts`.
#include <string_view>

#include "error/ipc_error.h"
#include "error/result.h"
#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::menu {

/// Applies `shortcuts` for the calling window `window_label` and answers `reply` with the
/// outcome. Called on a worker thread; the menu work is one job on the GTK thread, which
/// answers, so the worker is not held meanwhile.
void set_menu_shortcuts_command(std::string_view window_label, const shortcuts::MenuShortcuts& shortcuts,
                                error::Reply<void> reply);

}  // namespace notes_desktop_lib::menu
