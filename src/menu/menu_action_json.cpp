/*
 * Turns a menu action into its wire and log names through two arrays indexed by the enum value,
 * whose order they must follow.
 */
#include "menu/menu_action_json.h"

#include <array>

namespace notes_desktop_lib::menu {
namespace {

constexpr std::array<std::string_view, 7> kWire = {"newNote", "exportNotes",   "find", "settings",
                                                   "toggleSidebar", "about", "help"};
constexpr std::array<std::string_view, 7> kVariant = {"NewNote",       "ExportNotes", "Find", "Settings",
                                                      "ToggleSidebar", "About",       "Help"};

}  // namespace

// at() throws std::out_of_range for a value beyond the seven.
std::string_view to_wire(MenuAction action) { return kWire.at(static_cast<std::size_t>(action)); }
std::string_view variant_name(MenuAction action) { return kVariant.at(static_cast<std::size_t>(action)); }

// nlohmann::json finds this overload by argument-dependent lookup.
void to_json(nlohmann::ordered_json& j, MenuAction action) { j = to_wire(action); }

}  // namespace notes_desktop_lib::menu
