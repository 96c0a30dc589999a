#pragma once
// The window-state component: reads ".window-state.json" when it starts, applies a window's
// saved size, position, maximized, decorations and full-screen state when a window of that
// label is created (never its visibility), follows each window while the application runs,
// and writes the file when the application exits. GTK-free.
#include <filesystem>

#include "platform/app.h"

namespace notes_desktop_lib::platform {

/// The component, keeping its file in `directory` (the folder of settings.json). An
/// unreadable file is logged and the component starts with no saved state.
Component window_state_component(std::filesystem::path directory);

}  // namespace notes_desktop_lib::platform
