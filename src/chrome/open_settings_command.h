#pragma once
// The body of `open_settings`.
#include "chrome/window_chrome.h"
#include "error/ipc_error.h"
#include "error/result.h"

namespace notes_desktop_lib::chrome {

/// Opens or focuses the Settings window and answers how Settings is presented ("window" on
/// Linux). Called on a worker thread; the window work is one job on the GTK thread, which
/// answers `reply` when it is done, so the worker is not held meanwhile.
void open_settings(error::Reply<SettingsPresentation> reply);

}  // namespace notes_desktop_lib::chrome
