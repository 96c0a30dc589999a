#pragma once
// Key presses through the X server's XTest extension, for tests on Xvfb: the events reach a
// program exactly as a keyboard's would (hardware key code, modifier state, the server's
// keyboard layout). Header-only; link X11 and Xtst.
//
// A chord is modifiers and one key joined by "+": "ctrl+shift+10", "alt+F4", "ctrl+a". The
// key is a hardware key code in decimal (a position: 10 is the key labelled 1 on a US
// keyboard, whatever the layout makes it type) or a keysym name, looked up in the current
// layout.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvu_testing {

inline std::optional<KeyCode> xtest_keycode(Display* display, std::string_view name) {
  if (name.empty()) return std::nullopt;
  bool digits = true;
  for (char c : name) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits && name.size() > 1) {
    int code = std::stoi(std::string(name));
    if (code < 8 || code > 255) return std::nullopt;
    return static_cast<KeyCode>(code);
  }
  KeySym sym = XStringToKeysym(std::string(name).c_str());
  if (sym == NoSymbol) return std::nullopt;
  KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return std::nullopt;
  return code;
}

/// Presses and releases `chord`; false when a part of it is not a key. Flushes the requests.
inline bool xtest_chord(Display* display, std::string_view chord) {
  std::vector<KeyCode> held;
  std::optional<KeyCode> key;
  while (true) {
    auto plus = chord.find('+', 1);
    std::string_view part = chord.substr(0, plus);
    if (plus == std::string_view::npos) {
      key = xtest_keycode(display, part);
      break;
    }
    const char* modifier = part == "ctrl" ? "Control_L" : part == "shift" ? "Shift_L" : part == "alt" ? "Alt_L"
                                                      : part == "super"   ? "Super_L"
                                                                          : nullptr;
    if (!modifier) return false;
    auto code = xtest_keycode(display, modifier);
    if (!code) return false;
    held.push_back(*code);
    chord.remove_prefix(plus + 1);
  }
  if (!key) return false;
  for (KeyCode m : held) XTestFakeKeyEvent(display, m, True, CurrentTime);
  XTestFakeKeyEvent(display, *key, True, CurrentTime);
  XTestFakeKeyEvent(display, *key, False, CurrentTime);
  for (auto m = held.rbegin(); m != held.rend(); ++m) XTestFakeKeyEvent(display, *m, False, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace orvu_testing
