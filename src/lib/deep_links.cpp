/*
 * Splits URL texts and sends each result through route_one, which delivers a link to the inbox,
 * emits a sign-in failure or logs a warning. Event payloads and launch texts both end in
 * handle_deep_links, which raises a visible main window once per batch. A second launch takes a
 * detour: its arguments go to the platform component, whose event returns through the subscription
 * made by listen_for_new_urls.
 */
#include "lib/deep_links.h"

#include "deep_link/readable.h"
#include "ipc/events.h"
#include "platform/deep_link_component.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/windows.h"

namespace notes_desktop_lib::deep_link {
namespace {

constexpr const char* kTarget = "notes_desktop_lib";

// The log line comes first because accept takes the link by move. The callback runs when the inbox
// passes the link on; until the page has drained the queue, the link waits there instead.
void deliver(const Router& router, DeepLink link) {
  auto log = platform::log::get(kTarget);
  log->info("deep link: {}", readable(link));
  router.inbox->accept(std::move(link), [&](const DeepLink& accepted) {
    if (auto sent = router.emit("deep-link-received", deep_link_to_json(accepted)); !sent) {
      log->warn("could not emit deep link: {}", sent.error());
    }
  });
}

void route_one(const Router& router, const UrlParts& url) {
  auto routed = route(url, router.schemes);
  if (routed) {
    deliver(router, std::move(routed).value());
    return;
  }
  auto log = platform::log::get(kTarget);
  // Tried once route has refused the URL. A failure such as error=access_denied bypasses the inbox
  // and is emitted at once, so no later drain returns it.
  if (auto failure = auth_callback_failure(url, router.schemes)) {
    log->info("sign-in returned an oauth error: {}", failure->error);
    if (auto sent = router.emit("auth-callback-failed", nlohmann::ordered_json(*failure)); !sent) {
      log->warn("could not emit auth failure: {}", sent.error());
    }
    return;
  }
  log->warn("ignored deep link: {}", routed.error().message());
}

}  // namespace

void handle_deep_links(const Router& router, const std::vector<UrlParts>& urls) {
  for (const auto& url : urls) {
    // The try sits inside the loop so that a URL that throws stops neither the URLs after it nor
    // the focus step.
    try {
      route_one(router, url);
    } catch (const std::exception& e) {
      platform::log::get(kTarget)->error("deep link routing failed: {}", e.what());
    } catch (...) {
      platform::log::get(kTarget)->error("deep link routing failed");
    }
  }
  try {
    // A hidden main window (start-up, before its page showed it) is left alone.
    if (router.main_window_visible && router.main_window_visible().value_or(false) && router.focus_main_window) {
      router.focus_main_window();
    }
  } catch (...) {
  }
}

void on_new_url_event(const Router& router, std::string_view payload) {
  // With exceptions off, malformed JSON gives a discarded value, which is no array and so ends
  // here too.
  auto parsed = nlohmann::json::parse(payload, nullptr, false);
  if (!parsed.is_array()) return;
  std::vector<UrlParts> urls;
  for (const auto& item : parsed) {
    if (!item.is_string()) return;
    auto url = split_url(item.get_ref<const std::string&>());
    if (!url) return;
    urls.push_back(std::move(*url));
  }
  handle_deep_links(router, urls);
}

void handle_deep_link_texts(const Router& router, const std::vector<std::string>& texts) {
  std::vector<UrlParts> urls;
  for (const auto& text : texts) {
    if (auto url = split_url(text)) urls.push_back(std::move(*url));
  }
  handle_deep_links(router, urls);
}

void on_second_instance(const std::vector<std::string>& args, const std::string& /*cwd*/,
                        const std::function<void()>& focus_main_window) {
  try {
    platform::handle_deep_link_arguments(args);
  } catch (const std::exception& e) {
    platform::log::get(kTarget)->error("deep link routing failed: {}", e.what());
  } catch (...) {
    platform::log::get(kTarget)->error("deep link routing failed");
  }
  // A try of its own, so that the window is raised even after the component has thrown.
  try {
    if (focus_main_window) focus_main_window();
  } catch (...) {
  }
}

std::uint64_t listen_for_new_urls(Router router) {
  return platform::listen_any(std::string(platform::kDeepLinkNewUrlEvent),
                              [router = std::move(router)](std::string_view payload) {
                                on_new_url_event(router, payload);
                              });
}

Router application_router(std::vector<std::string> schemes, DeepLinkInbox& inbox) {
  Router router;
  router.schemes = std::move(schemes);
  router.inbox = &inbox;
  router.emit = [](std::string_view event, const nlohmann::ordered_json& payload) {
    return ipc::events().emit(event, payload);
  };
  router.main_window_visible = []() -> std::optional<bool> {
    // Waits for the answer, because the caller decides on focus from it. The raise below is posted
    // instead, and looks the window up again since it may be gone by then.
    return platform::run_on_main([]() -> std::optional<bool> {
      if (!platform::window_exists("main")) return std::nullopt;
      auto visible = platform::is_window_visible("main");
      if (!visible) return std::nullopt;
      return *visible;
    });
  };
  router.focus_main_window = [] {
    platform::post_to_main([] {
      if (!platform::window_exists("main")) return;
      (void)platform::unminimize_window("main");
      (void)platform::show_window("main");
      (void)platform::focus_window("main");
    });
  };
  return router;
}

}  // namespace notes_desktop_lib::deep_link
