#include "menu/menu_commands.h"

#include <string>

#include "platform/framework_error.h"
#include "menu/menu_shortcuts_command.h"
#include "platform/main_thread.h"

namespace notes_desktop_lib::menu {
namespace {

Result<void, error::IpcError> to_answer(Result<void, SetMenuShortcutsError> result) {
  if (result) return Ok{};
  if (const auto* message = std::get_if<std::string>(&result.error()))
    return Err(error::IpcError::invalid_input(*message));
  return Err(error::framework_error_to_ipc_error(std::get<platform::FrameworkError>(std::move(result).error())));
}

}  // namespace

void set_menu_shortcuts_command(std::string_view window_label, const shortcuts::MenuShortcuts& shortcuts,
                                error::Reply<void> reply) {
  // Validation, the pass over the items and a roll-back are one job on the GTK thread: the
  // menu cannot change between reading and setting it.
  platform::run_on_main_then(
      [label = std::string(window_label), shortcuts] {
        PlatformMenuLayer layer;
        return set_menu_shortcuts(label, shortcuts, layer);
      },
      [reply = std::move(reply)](Result<Result<void, SetMenuShortcutsError>, std::string> outcome) {
        if (!outcome) return reply(to_answer(Err(SetMenuShortcutsError(platform::FrameworkError{"Runtime(\"" + outcome.error() + "\")"}))));
        reply(to_answer(std::move(outcome).value()));
      });
}

}  // namespace notes_desktop_lib::menu
