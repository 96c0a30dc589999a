/*
 * Turns the window-chrome enums into the fixed strings the page reads, alone or gathered in one
 * JSON object. Every JSON writer goes through to_wire, so each spelling has a single source.
 */
#include "chrome/window_chrome.h"

namespace notes_desktop_lib::chrome {

std::string_view to_wire(TitleBar value) {
  switch (value) {
    case TitleBar::Native: return "native";
    case TitleBar::Overlay: return "overlay";
    case TitleBar::Custom: return "custom";
  }
  // The switch has no default label; this line answers only for a value outside the enumerators.
  return "native";
}

std::string_view to_wire(Backdrop value) { return value == Backdrop::Mica ? "mica" : "none"; }

std::string_view to_wire(SettingsPresentation value) {
  return value == SettingsPresentation::InApp ? "inApp" : "window";
}

void to_json(nlohmann::ordered_json& j, TitleBar value) { j = to_wire(value); }
void to_json(nlohmann::ordered_json& j, Backdrop value) { j = to_wire(value); }
void to_json(nlohmann::ordered_json& j, SettingsPresentation value) { j = to_wire(value); }

void to_json(nlohmann::ordered_json& j, const WindowChrome& value) {
  // An ordered_json object keeps insertion order, so these assignments fix the key order.
  j = nlohmann::ordered_json::object();
  j["titleBar"] = to_wire(value.title_bar);
  j["backdrop"] = to_wire(value.backdrop);
  j["settings"] = to_wire(value.settings);
}

}  // namespace notes_desktop_lib::chrome
