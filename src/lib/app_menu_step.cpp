/*
 * Hands a chosen menu item's id to menu::on_menu_event together with one static table of handlers,
 * which start an update check, open the settings or emit the action as an event. Building the menu
 * installs on_menu_event as its callback. The check handler and setup_self_update meet in the
 * registered update service, whose host and gate they both use.
 */
#include "lib/app_menu_step.h"

#include "chrome/settings_window.h"
#include "ipc/events.h"
#include "menu/app_menu.h"
#include "menu/menu_event.h"
#include "platform/menu.h"
#include "updates/component.h"

namespace notes_desktop_lib {
namespace {

const menu::MenuEventHandlers& menu_handlers() {
  static const menu::MenuEventHandlers handlers{
      [] {
        // Without a registered service the choice does nothing; true sets this check apart from
        // the quiet one at start-up, which passes false.
        if (auto service = updates::update_service()) updates::start_update_check(service->host, service->gate, true);
      },
      []() -> Result<menu::SettingsOpened, std::string> {
        auto opened = chrome::open_settings_window();
        if (!opened) return Err(opened.error().debug);
        return *opened == chrome::SettingsPresentation::Window ? menu::SettingsOpened::Window
                                                               : menu::SettingsOpened::InApp;
      },
      [](menu::MenuAction action) { return ipc::events().emit(ipc::MenuActionTriggered{action}); },
  };
  return handlers;
}

}  // namespace

Result<void, platform::FrameworkError> build_app_menu(const std::string& product_name, bool self_update) {
  return platform::install_app_menu(menu::app_menu_tree(product_name, self_update), on_menu_event);
}

void on_menu_event(const std::string& id) { menu::on_menu_event(menu_handlers(), id); }

Result<void, std::string> setup_self_update(const platform::Context& context) {
  auto host = updates::make_update_host(context);
  if (!host) return Err(host.error());
  updates::register_update_service(*host);
  auto service = updates::update_service();
  updates::start_update_check(service->host, service->gate, false);
  return Ok{};
}

}  // namespace notes_desktop_lib
