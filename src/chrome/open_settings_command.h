#pragma once
// The body of `open_settings`.
#include "chrome/window_chrome.h"
#include "error/ipc_error.h"
#include "error/result.h"

namespace notes_desktop_lib::chrome {

/// Opens or focuses the Settings window and answers how Settings is presented ("window" on
/// Linux). Runs on a worker thread; window work is posted to the GTK thread.
Result<SettingsPresentation, error::IpcError> open_settings();

}  // namespace notes_desktop_lib::chrome
