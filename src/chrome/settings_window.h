#pragma once
// The Settings window, created on demand beside the main window; the show watchdog that
// reveals a window whose page did not show it; and bringing the main window forward.
#include <chrono>
#include <string>
#include <string_view>

#include "chrome/window_chrome.h"
#include "error/result.h"
#include "platform/context.h"
#include "platform/framework_error.h"
#include "platform/windows.h"

namespace notes_desktop_lib::chrome {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kSettingsLabel = "settings";
inline constexpr std::string_view kSettingsTitle = "Settings";
/// How long a page has to show its own window.
inline constexpr std::chrono::seconds kShowWatchdogDelay{3};

/// "settings": "index.html", 760 × 560 (at least 640 × 480), hidden; titled after creation.
platform::WindowConfig settings_window_config();

/// Creates the Settings window (and its watchdog) when there is none; otherwise unminimizes,
/// shows and focuses it, stopping at the first failure. On the GTK thread only: as one job
/// there, two quick calls cannot both find no window and create two.
Result<SettingsPresentation, platform::FrameworkError> open_settings_window_on_main();

/// open_settings_window_on_main from any thread but a runtime worker: the caller waits for
/// the GTK thread (inline on the GTK thread itself).
Result<SettingsPresentation, platform::FrameworkError> open_settings_window();

/// Starts a thread that, after `delay`, shows the window `label` if it is still hidden,
/// with one warning in the log. Returns at once; a window closed meanwhile is left alone.
void show_window_watchdog(std::string label, std::chrono::milliseconds delay = kShowWatchdogDelay);

/// The window-event handler: destroying the main window closes the Settings window.
void on_window_event(const std::string& label, platform::WindowEvent event);

/// Unminimizes, shows and focuses the main window, if there is one; each step is tried and
/// every failure ignored. Any thread.
void focus_main_window();

}  // namespace notes_desktop_lib::chrome
