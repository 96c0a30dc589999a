#pragma once
// The wire and log names of a menu action.
#include <string_view>

#include <nlohmann/json.hpp>

#include "menu/menu_action.h"

namespace notes_desktop_lib::menu {

/// The wire name: "newNote", "exportNotes", "find", "settings", "toggleSidebar", "about", "help".
std::string_view to_wire(MenuAction action);
/// The variant name the log writes: "NewNote", "ExportNotes", ….
std::string_view variant_name(MenuAction action);

/// The JSON string of the wire name.
void to_json(nlohmann::ordered_json& j, MenuAction action);

}  // namespace notes_desktop_lib::menu
