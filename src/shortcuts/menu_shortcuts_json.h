#pragma once
// The wire form of menu shortcuts, as the shell writes it ({"primary", "ctrl", "alt",
// "shift", "key"}; the map's five members with null for an item without a shortcut).
#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::shortcuts {

/// The key named exactly `name` (case-sensitive), if any.
std::optional<MenuKey> menu_key_from_name(std::string_view name);

/// All 59 keys in their order.
const std::array<MenuKey, 59>& all_menu_keys();

void to_json(nlohmann::ordered_json& j, MenuKey key);
void to_json(nlohmann::ordered_json& j, const MenuKeyCombo& combo);
void to_json(nlohmann::ordered_json& j, const MenuShortcuts& shortcuts);

}  // namespace notes_desktop_lib::shortcuts
