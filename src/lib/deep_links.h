#pragma once
// Routing of deep links from their three sources (the launch command line, links opened while
// the application runs, a second launch) to the page: queued, emitted, or dropped with a line
// in the log.
#include <cstdint>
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

/// Routes URL texts (the launch links of the deep-link component); a text that is no URL is
/// skipped.
void handle_deep_link_texts(const Router& router, const std::vector<std::string>& texts);

/// A second launch handed over its arguments: they go to the deep-link component, when it is
/// installed, which reports a link among them through "deep-link://new-url"; then the main
/// window is always brought forward.
void on_second_instance(const std::vector<std::string>& args, const std::string& cwd,
                        const std::function<void()>& focus_main_window);

/// Subscribes on_new_url_event with `router` to the deep-link component's "deep-link://new-url";
/// the subscription lives as long as the application. Answers its id.
std::uint64_t listen_for_new_urls(Router router);

}  // namespace notes_desktop_lib::deep_link

namespace notes_desktop_lib::deep_link {

/// The router of the running application: events through the shell's event registry, the
/// window "main" through the window layer (its operations run on the GTK thread).
Router application_router(std::vector<std::string> schemes, DeepLinkInbox& inbox);

}  // namespace notes_desktop_lib::deep_link
