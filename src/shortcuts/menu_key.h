#pragma once
// The wire types of menu shortcuts: a key, a combo, and the map of the five customizable items.
#include <cstdint>
#include <optional>
#include <string_view>

namespace notes_desktop_lib::shortcuts {

/// A key a menu shortcut can use, named like DOM `KeyboardEvent.code`.
enum class MenuKey : std::uint8_t {
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Comma, Period, Slash, Semicolon, Quote, BracketLeft, BracketRight, Backslash, Minus, Equal, Backquote,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

/// The key's name ("KeyA", "Digit1", "Comma", "F5").
std::string_view menu_key_name(MenuKey key);

/// One shortcut: `primary` is ⌘ on macOS and Ctrl elsewhere; `ctrl` is ⌃ (macOS only).
struct MenuKeyCombo {
  bool primary = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  MenuKey key = MenuKey::KeyA;
  bool operator==(const MenuKeyCombo&) const = default;
};

/// The accelerators of the five customizable menu items; `None` shows no shortcut.
struct MenuShortcuts {
  std::optional<MenuKeyCombo> new_note{};
  std::optional<MenuKeyCombo> find{};
  std::optional<MenuKeyCombo> settings{};
  std::optional<MenuKeyCombo> toggle_sidebar{};
  std::optional<MenuKeyCombo> export_notes{};
  bool operator==(const MenuShortcuts&) const = default;
};

}  // namespace notes_desktop_lib::shortcuts
