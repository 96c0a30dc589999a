/*
 * Routes a chosen item's id to one of three callbacks. The update check is matched first because
 * its id has no MenuAction, and Settings goes on to the page unless a window of its own opened.
 */
#include "menu/menu_event.h"

#include "menu/app_menu.h"
#include "platform/log.h"

namespace notes_desktop_lib::menu {

void on_menu_event(const MenuEventHandlers& handlers, std::string_view id) {
  auto log = platform::log::get("notes_desktop_lib");
  if (id == CHECK_FOR_UPDATES_ID) {
    if (handlers.check_for_updates) handlers.check_for_updates();
    return;
  }
  auto action = action_for_id(id);
  if (!action) return;
  if (*action == MenuAction::Settings) {
    auto opened = handlers.open_settings_window();
    if (opened && *opened == SettingsOpened::Window) return;
    // A failed window still reaches the page, which can show its own Settings surface.
    if (!opened) log->error("could not open the settings window: {}", opened.error());
  }
  // A failed emit is logged and goes no further, as nothing is returned.
  if (auto emitted = handlers.emit_menu_action(*action); !emitted)
    log->warn("could not emit menu action {}: {}", type_name(*action), emitted.error());
}

}  // namespace notes_desktop_lib::menu
