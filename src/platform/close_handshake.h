#pragma once
// For the platform layer's own files: a close request of a window asks its page first.
// The window manager's close (and gtk_window_close), window.close() and the automation
// session ending no longer destroy the window at once: the shell calls the page's close
// handlers (window.__ORVU__.onCloseRequested) and destroys the window once they have settled,
// or when the limit has passed. Includes GTK and WebKit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "platform/bridge_message.h"

namespace notes_desktop_lib::platform {

/// The function the injected bridge defines for the shell: runs the page's close handlers and
/// answers a promise that settles once they all have.
inline constexpr const char* kCloseRequestedFunction = "__ORVU_CLOSE_REQUESTED__";

/// How long the shell waits for a page's close handlers.
inline constexpr std::chrono::milliseconds kCloseLimit{bridge::kCloseLimitMs};

/// Makes every close request of `window` (showing `view`) go through the page. GTK thread.
void install_close_handshake(GtkWindow* window, WebKitWebView* view, std::chrono::milliseconds limit = kCloseLimit);

/// Starts the hand-shake, as the window manager's close would. A window already closing is
/// left to it; a window without the hand-shake is destroyed at once. GTK thread.
void request_window_close(GtkWindow* window);

}  // namespace notes_desktop_lib::platform
