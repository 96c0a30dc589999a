#pragma once
// Routing of a chosen menu item: the interactive update check, the Settings window, or the
// "menu-action-triggered" event to the page.
#include <functional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "menu/menu_action.h"

namespace notes_desktop_lib::menu {

/// Where the Settings window answered it opened: as its own window, or inside the page.
enum class SettingsOpened { Window, InApp };

/// What the routing acts through. Every callback runs on the main thread.
struct MenuEventHandlers {
  /// Starts an interactive update check (only called when the item exists).
  std::function<void()> check_for_updates;
  /// Opens or focuses the Settings window; the error's text for the log.
  std::function<Result<SettingsOpened, std::string>()> open_settings_window;
  /// Emits "menu-action-triggered" with the action to every window; the error's text for the log.
  std::function<Result<void, std::string>(MenuAction)> emit_menu_action;
};

/// The menu-event handler: receives the id of the chosen item. Ids that are not the
/// application's (standard items) are ignored. Main thread.
void on_menu_event(const MenuEventHandlers& handlers, std::string_view id);

}  // namespace notes_desktop_lib::menu
