#include "menu/menu_commands.h"

#include "error/conversions.h"
#include "menu/menu_shortcuts_command.h"
#include "platform/main_thread.h"

namespace notes_desktop_lib::menu {

Result<void, error::IpcError> set_menu_shortcuts_command(std::string_view window_label,
                                                         const shortcuts::MenuShortcuts& shortcuts) {
  PlatformMenuLayer layer([](std::function<void()> fn) { platform::run_on_main(std::move(fn)); });
  auto result = set_menu_shortcuts(window_label, shortcuts, layer);
  if (result) return Ok{};
  if (const auto* message = std::get_if<std::string>(&result.error()))
    return Err(error::IpcError::invalid_input(*message));
  return Err(error::framework_error_to_ipc_error(std::get<platform::FrameworkError>(std::move(result).error())));
}

}  // namespace notes_desktop_lib::menu
