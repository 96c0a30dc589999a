/*
 * Replaces the menu's accelerators in one pass over the customizable items, working through
 * MenuLayer so that the logic does not depend on the real menu. set_menu_shortcuts checks the
 * caller and the map, runs the pass, and on failure runs it again with the defaults.
 */
#include "menu/menu_shortcuts_command.h"

#include "menu/app_menu.h"
#include "platform/log.h"
#include "shortcuts/menu_shortcuts.h"

namespace notes_desktop_lib::menu {

std::optional<std::vector<platform::Submenu>> PlatformMenuLayer::items() {
  if (!platform::has_app_menu()) return std::nullopt;
  return platform::app_menu_items();
}

Result<void, platform::FrameworkError> PlatformMenuLayer::set_accelerator(std::string_view id,
                                                                          std::optional<std::string> accelerator) {
  // The view refers to the by-value parameter, which lives until this call returns.
  return platform::set_menu_item_accelerator(
      id, accelerator ? std::optional<std::string_view>(*accelerator) : std::nullopt);
}

Result<void, platform::FrameworkError> apply_menu_shortcuts(MenuLayer& menu, const shortcuts::MenuShortcuts& shortcuts) {
  auto tree = menu.items();
  if (!tree) return Ok{};
  for (auto action : CUSTOMIZABLE_ACTIONS) {
    auto id = MENU_ACTION_IDS[static_cast<std::size_t>(action)];
    if (!find_menu_item(*tree, id)) continue;
    // Returning here leaves earlier items changed; the caller has to roll them back.
    if (auto set = menu.set_accelerator(id, accelerator_text(shortcuts, action)); !set) return set;
  }
  return Ok{};
}

Result<void, SetMenuShortcutsError> set_menu_shortcuts(std::string_view window_label,
                                                       const shortcuts::MenuShortcuts& shortcuts, MenuLayer& menu) {
  // Checked before the map, so another window gets this message even with an invalid map.
  if (window_label != "main") return Err(SetMenuShortcutsError(std::string("only the main window sets menu shortcuts")));
  if (auto valid = shortcuts::validate_menu_shortcuts(shortcuts); !valid)
    return Err(SetMenuShortcutsError(valid.error()));
  // Having no menu counts as success.
  if (!menu.items()) return Ok{};
  auto applied = apply_menu_shortcuts(menu, shortcuts);
  if (applied) return Ok{};
  auto log = platform::log::get("notes_desktop_lib::menu");
  log->warn("menu shortcuts not applied, restoring the defaults: {}", applied.error().debug);
  if (auto restored = apply_menu_shortcuts(menu, shortcuts::DEFAULT_MENU_SHORTCUTS); !restored)
    log->error("could not restore the default menu shortcuts: {}", restored.error().debug);
  // The caller gets the first pass's error, even if the restore failed too.
  return Err(SetMenuShortcutsError(applied.error()));
}

}  // namespace notes_desktop_lib::menu
