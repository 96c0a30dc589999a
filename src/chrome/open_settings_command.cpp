#include "chrome/open_settings_command.h"

#include "chrome/settings_window.h"
#include "error/conversions.h"

namespace notes_desktop_lib::chrome {

Result<SettingsPresentation, error::IpcError> open_settings() {
  auto opened = open_settings_window();
  if (!opened) return Err(error::framework_error_to_ipc_error(opened.error()));
  return *opened;
}

}  // namespace notes_desktop_lib::chrome
