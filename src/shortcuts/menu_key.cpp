/*
 * Turns a menu key into its text by using the enum value as an index into a constant table. The
 * returned view points at string literals, so it stays valid for the whole run.
 */
#include "shortcuts/menu_key.h"

#include <array>

namespace notes_desktop_lib::shortcuts {

std::string_view menu_key_name(MenuKey key) {
  // The order must match MenuKey: Digit0 has the value 26 and stands at index 26.
  static constexpr std::array<std::string_view, 59> names = {
      "KeyA",   "KeyB",   "KeyC",   "KeyD",   "KeyE",      "KeyF",   "KeyG",        "KeyH",         "KeyI",
      "KeyJ",   "KeyK",   "KeyL",   "KeyM",   "KeyN",      "KeyO",   "KeyP",        "KeyQ",         "KeyR",
      "KeyS",   "KeyT",   "KeyU",   "KeyV",   "KeyW",      "KeyX",   "KeyY",        "KeyZ",         "Digit0",
      "Digit1", "Digit2", "Digit3", "Digit4", "Digit5",    "Digit6", "Digit7",      "Digit8",       "Digit9",
      "Comma",  "Period", "Slash",  "Semicolon", "Quote",  "BracketLeft", "BracketRight", "Backslash", "Minus",
      "Equal",  "Backquote", "F1",  "F2",     "F3",        "F4",     "F5",          "F6",           "F7",
      "F8",     "F9",     "F10",    "F11",    "F12"};
  auto i = static_cast<std::size_t>(key);
  // A value cast from a number of 59 or more gives an empty name.
  return i < names.size() ? names[i] : std::string_view();
}

}  // namespace notes_desktop_lib::shortcuts
