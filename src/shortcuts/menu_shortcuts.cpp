/*
 * Holds the built-in shortcut map and the reserved combos, and checks a submitted map against the
 * latter. Combos are compared by all their fields, so one with an added Shift counts as a
 * different shortcut. The check changes nothing and stops at the first problem.
 */
#include "shortcuts/menu_shortcuts.h"

#include <algorithm>
#include <vector>

namespace notes_desktop_lib::shortcuts {
namespace {

// Shift comes before alt here but after it in the struct, so primary(KeyT, false, true) means Alt,
// not Shift.
constexpr MenuKeyCombo primary(MenuKey key, bool shift = false, bool alt = false) {
  return MenuKeyCombo{true, false, alt, shift, key};
}
constexpr MenuKeyCombo alt(MenuKey key) { return MenuKeyCombo{false, false, true, false, key}; }

// Relies on F1 to F12 being declared in one unbroken run.
bool is_function_key(MenuKey key) { return key >= MenuKey::F1 && key <= MenuKey::F12; }

}  // namespace

const MenuShortcuts DEFAULT_MENU_SHORTCUTS{
    primary(MenuKey::KeyN), primary(MenuKey::KeyF), primary(MenuKey::Comma), primary(MenuKey::Digit1, true),
    std::nullopt};

const std::array<MenuKeyCombo, 21> RESERVED_MENU_COMBOS{
    primary(MenuKey::KeyZ),       primary(MenuKey::KeyY),       primary(MenuKey::KeyZ, true),
    primary(MenuKey::KeyX),       primary(MenuKey::KeyC),       primary(MenuKey::KeyV),
    primary(MenuKey::KeyA),       alt(MenuKey::F1),             alt(MenuKey::F2),
    alt(MenuKey::F3),             alt(MenuKey::F4),             alt(MenuKey::F5),
    alt(MenuKey::F6),             alt(MenuKey::F7),             alt(MenuKey::F8),
    alt(MenuKey::F9),             alt(MenuKey::F10),            alt(MenuKey::F11),
    alt(MenuKey::F12),            primary(MenuKey::KeyT, false, true), primary(MenuKey::KeyL, false, true)};

std::string combo_accelerator_text(const MenuKeyCombo& combo) {
  std::string text;
  if (combo.primary) text += "CmdOrCtrl+";
  if (combo.ctrl) text += "Ctrl+";
  if (combo.alt) text += "Alt+";
  if (combo.shift) text += "Shift+";
  text += menu_key_name(combo.key);
  return text;
}

Result<void, std::string> validate_menu_shortcuts(const MenuShortcuts& s) {
  std::vector<MenuKeyCombo> seen;
  // The order of this list decides which error is reported when several items are wrong.
  for (const auto* slot : {&s.new_note, &s.find, &s.settings, &s.toggle_sidebar, &s.export_notes}) {
    // Items without a shortcut are skipped, so several empty ones do not count as duplicates.
    if (!*slot) continue;
    const MenuKeyCombo& combo = **slot;
    if (combo.ctrl) return Err(std::string("only macOS menus use control as a separate modifier"));
    // F5 may stand alone and Alt+KeyF fails here; Alt+F4 passes this test and is refused by the
    // next.
    if (!combo.primary && !is_function_key(combo.key)) return Err(std::string("a menu shortcut needs the command key"));
    if (std::find(RESERVED_MENU_COMBOS.begin(), RESERVED_MENU_COMBOS.end(), combo) != RESERVED_MENU_COMBOS.end())
      return Err(std::string("the system or a standard menu item uses this shortcut"));
    // Only earlier combos are in the list, so a shared shortcut is reported at its second user.
    if (std::find(seen.begin(), seen.end(), combo) != seen.end())
      return Err(std::string("two menu items can't share a shortcut"));
    seen.push_back(combo);
  }
  return Ok{};
}

}  // namespace notes_desktop_lib::shortcuts
