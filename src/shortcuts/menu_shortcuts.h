#pragma once
// The rules for menu shortcuts: the built-in map, the combos the system or a standard item
// already uses, and the checks a submitted map passes before anything changes.
#include <array>
#include <string>

#include "error/result.h"
#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::shortcuts {

/// The map the menu is built with and restored to when applying a map fails.
extern const MenuShortcuts DEFAULT_MENU_SHORTCUTS;

/// Combos no customizable item may use: the standard Edit items' and the window manager's.
extern const std::array<MenuKeyCombo, 21> RESERVED_MENU_COMBOS;

/// Accelerator text: "CmdOrCtrl", "Ctrl", "Alt", "Shift" (those set, in this order) and the
/// key name, joined by "+".
std::string combo_accelerator_text(const MenuKeyCombo& combo);

/// Checks the present combos in the order newNote, find, settings, toggleSidebar, exportNotes
/// and answers the message of the first failing test of the first failing combo.
Result<void, std::string> validate_menu_shortcuts(const MenuShortcuts& shortcuts);

}  // namespace notes_desktop_lib::shortcuts
