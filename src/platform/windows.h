#pragma once
// Windows and their web views, addressed by label ("main", "settings"). Every window shows
// the application's own page and shares one web context with the others, so local storage,
// storage events and BroadcastChannel cross between windows. GTK-free.
//
// All functions must be called on the GTK thread (they assert it); from a worker, wrap the
// call in run_on_main (platform/main_thread.h). A missing window is the error
// WindowNotFound("<label>").
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "platform/context.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib::platform {

/// Creates the window with its web view from `config`: hidden unless `config.visible`,
/// centred when `config.center`, with the given inner and minimum size, loading
/// `config.url` from the application's own scheme (in a development build from the
/// development server, see page_origin.h). A saved geometry for the label is applied.
/// Fails when a window with that label exists already.
Result<void, FrameworkError> create_window(const WindowConfig& config);

/// True when a window with this label exists.
bool window_exists(std::string_view label);

/// The labels of the open windows, in creation order.
std::vector<std::string> window_labels();

Result<void, FrameworkError> show_window(std::string_view label);
Result<void, FrameworkError> unminimize_window(std::string_view label);
/// Gives the window the input focus (presents it).
Result<void, FrameworkError> focus_window(std::string_view label);
Result<void, FrameworkError> set_window_title(std::string_view label, std::string_view title);
/// Asks the window to close, as its close button would; it is destroyed afterwards.
Result<void, FrameworkError> close_window(std::string_view label);
Result<bool, FrameworkError> is_window_visible(std::string_view label);
Result<void, FrameworkError> toggle_maximize_window(std::string_view label);
/// Starts a move of the window with the pointer (a title-bar drag drawn by the page).
Result<void, FrameworkError> start_window_drag(std::string_view label);

/// What happened to a window, as the window-event handler hears it.
enum class WindowEvent { Destroyed, Focused };

/// Installs the window-event handler (one; a later call replaces it). Runs on the GTK thread
/// after the event; `label` names the window.
void on_window_event(std::function<void(const std::string& label, WindowEvent event)> handler);

}  // namespace notes_desktop_lib::platform
