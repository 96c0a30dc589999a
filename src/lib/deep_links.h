#pragma once
// Routing of deep links from their three sources (the launch command line, links opened while
// the application runs, a second launch) to the page: queued, emitted, or dropped with a line
// in the log.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "deep_link/inbox.h"
#include "deep_link/parse.h"
#include "error/result.h"

namespace notes_desktop_lib::deep_link {

/// What routing needs from the running application.
struct Router {
  std::vector<std::string> schemes;
  DeepLinkInbox* inbox = nullptr;
  /// Emits a typed event to every window; the error text when it could not.
  std::function<Result<void, std::string>(std::string_view event, const nlohmann::ordered_json& payload)> emit;
  /// Whether the window "main" is visible; nothing when it is missing or cannot tell.
  std::function<std::optional<bool>()> main_window_visible;
  /// Unminimises, shows and focuses the window "main" (posted to the GTK thread).
  std::function<void()> focus_main_window;
};

/// Routes each URL in order, then brings a visible main window forward. Never fails.
void handle_deep_links(const Router& router, const std::vector<UrlParts>& urls);

/// Listener of "deep-link://new-url": `payload` is a JSON array of URL texts; anything else is
/// dropped without a log line.
void on_new_url_event(const Router& router, std::string_view payload);

/// The link a process command line carries: exactly one argument after the program name, a
/// URL of a registered scheme.
std::optional<UrlParts> link_argument(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

/// A second launch handed over its arguments: routes its one link argument, if any, and always
/// brings the main window forward.
void on_second_instance(const Router& router, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace notes_desktop_lib::deep_link

namespace notes_desktop_lib::deep_link {

/// The router of the running application: events through the shell's event registry, the
/// window "main" through the window layer (its operations run on the GTK thread).
Router application_router(std::vector<std::string> schemes, DeepLinkInbox& inbox);

}  // namespace notes_desktop_lib::deep_link
