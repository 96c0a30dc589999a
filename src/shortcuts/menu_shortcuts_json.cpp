/*
 * Writes menu shortcuts as JSON and finds keys by name. The map's conversion uses the combo's for
 * each item that is set, and ordered_json keeps members in the order they are assigned, so that
 * order is the output's.
 */
#include "shortcuts/menu_shortcuts_json.h"

namespace notes_desktop_lib::shortcuts {
namespace {

nlohmann::ordered_json optional_combo(const std::optional<MenuKeyCombo>& combo) {
  // An empty item becomes an explicit null, so its member is still written.
  return combo ? nlohmann::ordered_json(*combo) : nlohmann::ordered_json(nullptr);
}

}  // namespace

const std::array<MenuKey, 59>& all_menu_keys() {
  static const auto keys = [] {
    std::array<MenuKey, 59> out{};
    // Needs enum values that run from 0 to 58 without gaps; the size 59 has to grow with the enum.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<MenuKey>(i);
    return out;
  }();
  return keys;
}

std::optional<MenuKey> menu_key_from_name(std::string_view name) {
  // Searching the names themselves avoids a second table that would have to match menu_key_name.
  for (auto key : all_menu_keys())
    if (menu_key_name(key) == name) return key;
  return std::nullopt;
}

void to_json(nlohmann::ordered_json& j, MenuKey key) { j = menu_key_name(key); }

void to_json(nlohmann::ordered_json& j, const MenuKeyCombo& combo) {
  j = nlohmann::ordered_json::object();
  j["primary"] = combo.primary;
  j["ctrl"] = combo.ctrl;
  j["alt"] = combo.alt;
  j["shift"] = combo.shift;
  j["key"] = menu_key_name(combo.key);
}

void to_json(nlohmann::ordered_json& j, const MenuShortcuts& shortcuts) {
  j = nlohmann::ordered_json::object();
  j["newNote"] = optional_combo(shortcuts.new_note);
  j["find"] = optional_combo(shortcuts.find);
  j["settings"] = optional_combo(shortcuts.settings);
  j["toggleSidebar"] = optional_combo(shortcuts.toggle_sidebar);
  j["exportNotes"] = optional_combo(shortcuts.export_notes);
}

}  // namespace notes_desktop_lib::shortcuts
