#pragma once
// The command boundary of `set_menu_shortcuts`.
#include <string_view>

#include "error/ipc_error.h"
#include "error/result.h"
#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::menu {

/// Applies `shortcuts` for the calling window `window_label` and converts the outcome into
/// the command's answer. Runs on a worker thread; menu work is posted to the GTK thread.
Result<void, error::IpcError> set_menu_shortcuts_command(std::string_view window_label,
                                                         const shortcuts::MenuShortcuts& shortcuts);

}  // namespace notes_desktop_lib::menu
