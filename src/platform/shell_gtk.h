#pragma once
// For the platform layer's own files only: the GTK side of windows, web views, the web
// context and the bridge. Includes GTK and WebKit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge_message.h"
#include "platform/context.h"
#include "platform/invoke.h"
#include "platform/page_origin.h"

namespace notes_desktop_lib::platform {

/// The application's own scheme: the embedded assets are served from kAppOrigin + "/<path>".
inline constexpr std::string_view kAppScheme = "orvu-app";
/// The script-message handler name the injected bridge posts to.
inline constexpr const char* kBridgeHandler = "orvu";
/// Object data on every GtkWindow of ours: its label (a C string).
inline constexpr const char* kWindowLabelKey = "orvu-window-label";

/// True when the environment asked for automation (WebKitWebDriver).
bool automation_enabled();

/// The one web context of every web view: persistent website data under the per-user data
/// folder, the application scheme registered secure and CORS-enabled. Created on first use.
WebKitWebContext* shared_web_context();

/// One window of ours.
struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  WebKitUserContentManager* content = nullptr;
  /// A random per-window secret known only to the injected script of the top document.
  std::string bridge_token;
  /// Listener id → event name, registered through "plugin:event|listen" by the current page.
  std::map<long long, std::string> listeners;
  /// Upload id → the bytes of an archive sent so far, ahead of its save_export call.
  std::map<std::string, bridge::Upload> uploads;
};

/// The window with this label, or null. GTK thread.
ShellWindow* find_shell_window(std::string_view label);
/// All windows, in creation order. GTK thread.
std::vector<ShellWindow*> shell_windows();

/// Asks every window to close as its close button would (each page's close handlers run
/// first); the loop ends when the last is gone. False when there was no window. GTK thread.
bool request_close_all_windows();

/// Sets up the bridge on a new window's content manager (before its page loads).
void install_bridge(ShellWindow& window);

/// Answers a request of the application's scheme at the upload path (bridge_message.h): the
/// body is a part of an archive ahead of its save_export call. GTK thread.
void handle_upload_request(WebKitURISchemeRequest* request);

/// The dispatcher the bridge hands admitted calls to.
void set_invoke_handler(InvokeHandler handler);

/// Set while the event loop runs: events can be emitted.
void mark_app_running(bool running);

/// The main web view created for automation, answered to the session's create-web-view.
WebKitWebView* automation_web_view();

}  // namespace notes_desktop_lib::platform
