#pragma once
// The application menu as data: its tree, the ids of its own items, and the accelerators of the
// five customizable items. GTK-free; platform/menu.h turns the tree into widgets.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/menu_action.h"
#include "platform/menu.h"
#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::menu {

inline constexpr std::string_view CHECK_FOR_UPDATES_ID = "app.check-for-updates";

/// Menu ids in action order: index i is the id of MenuAction(i).
inline constexpr std::array<std::string_view, 7> MENU_ACTION_IDS = {
    "app.new-note", "app.export-notes", "app.find", "app.settings", "app.toggle-sidebar", "app.about", "app.help"};

/// The action's wire name ("newNote") and its name in log lines ("NewNote").
std::string_view wire_name(MenuAction action);
std::string_view type_name(MenuAction action);

/// The action of one of the seven ids, or none (standard items, "app.check-for-updates").
std::optional<MenuAction> action_for_id(std::string_view id);

/// The five customizable actions in the order they are checked and applied.
inline constexpr std::array<MenuAction, 5> CUSTOMIZABLE_ACTIONS = {MenuAction::NewNote, MenuAction::Find,
                                                                   MenuAction::Settings, MenuAction::ToggleSidebar,
                                                                   MenuAction::ExportNotes};

/// The accelerator text of `action`'s combo in `shortcuts`, or none when it has none (also for
/// about, help and anything outside the five).
std::optional<std::string> accelerator_text(const shortcuts::MenuShortcuts& shortcuts, MenuAction action);

/// The menu bar: File, Edit, View, Help, with the default accelerators; "Check for Updates…"
/// only when self-update is enabled.
std::vector<platform::Submenu> app_menu_tree(std::string_view product_name, bool self_update);

/// Depth-first search for the ordinary item `id`; submenus are entered in item order.
const platform::OrdinaryItem* find_menu_item(const std::vector<platform::MenuEntry>& items, std::string_view id);
const platform::OrdinaryItem* find_menu_item(const std::vector<platform::Submenu>& menu_bar, std::string_view id);

}  // namespace notes_desktop_lib::menu
