#include "chrome/open_settings_command.h"

namespace notes_desktop_lib::chrome {

Result<SettingsPresentation, error::IpcError> open_settings() { return Err(error::not_implemented()); }

}  // namespace notes_desktop_lib::chrome
