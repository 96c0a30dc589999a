#include "menu/menu_commands.h"

namespace notes_desktop_lib::menu {

Result<void, error::IpcError> set_menu_shortcuts_command(std::string_view, const shortcuts::MenuShortcuts&) {
  return Err(error::not_implemented());
}

}  // namespace notes_desktop_lib::menu
