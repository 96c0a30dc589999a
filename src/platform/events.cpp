// Shell → page events.
#include "platform/events.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/shell_gtk.h"

namespace notes_desktop_lib::platform {
namespace {

// Atomic because emit_to_all may read it on one thread while mark_app_running writes it on
// another. It starts false, so emits before start-up are refused.
std::atomic<bool>& app_running() {
  static std::atomic<bool> running{false};
  return running;
}

// Completion of the call made in deliver. The finish function hands over either a value or an
// error, and both belong to this callback, so whichever came is released here. A failure is logged
// and goes no further: emit_to_all has long since returned.
void delivered_cb(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    log::get("notes_desktop_lib")->warn("could not deliver an event to a page: {}", error->message);
    g_error_free(error);
  }
}

// Runs on the GTK thread, where emit_to_all posts it, because it touches the web views. Windows
// without a listener of this name are skipped, and a window with two such listeners still gets a
// single call.
void deliver(const std::string& event, const std::string& payload_json) {
  for (ShellWindow* window : shell_windows()) {
    bool listening = false;
    for (const auto& [id, name] : window->listeners) listening = listening || name == event;
    if (!listening) continue;
    // The payload travels as an argument (JSON text parsed by the page), never as script.
    GVariantBuilder args;
    // The dictionary's keys become the parameter names of the script's function, so "event" and
    // "payload" must match the names used in the script text below.
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        window->web_view, "window.__ORVU_DISPATCH__(event, JSON.parse(payload));", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, delivered_cb, nullptr);
  }
}

struct ShellListener {
  std::uint64_t id;
  std::string event;
  // Shared so that a snapshot taken by emit_to_listeners keeps the callable alive even if unlisten
  // drops this entry meanwhile.
  std::shared_ptr<const EventListener> listener;
};

struct ShellListeners {
  std::mutex mutex;
  // Counts up and is not reset, so the id of an ended subscription does not come to mean a later
  // one.
  std::uint64_t next_id = 1;
  std::vector<ShellListener> all;
};

ShellListeners& shell_listeners() {
  static ShellListeners listeners;
  return listeners;
}

}  // namespace

std::uint64_t listen_any(std::string event, EventListener listener) {
  auto& listeners = shell_listeners();
  std::lock_guard lock(listeners.mutex);
  const std::uint64_t id = listeners.next_id++;
  // Appending keeps the vector in subscription order, which is the order emit_to_listeners calls
  // in.
  listeners.all.push_back({id, std::move(event), std::make_shared<const EventListener>(std::move(listener))});
  return id;
}

void unlisten(std::uint64_t id) {
  auto& listeners = shell_listeners();
  std::lock_guard lock(listeners.mutex);
  std::erase_if(listeners.all, [id](const ShellListener& l) { return l.id == id; });
}

// Works on a snapshot taken under the lock: a listener added during the round waits for the next
// emit, and one removed during it may still be called once.
void emit_to_listeners(std::string_view event, std::string_view payload) {
  // Called outside the lock, so a listener may subscribe or emit in turn.
  std::vector<std::shared_ptr<const EventListener>> matching;
  {
    auto& listeners = shell_listeners();
    std::lock_guard lock(listeners.mutex);
    for (const auto& l : listeners.all) {
      if (l.event == event) matching.push_back(l.listener);
    }
  }
  for (const auto& listener : matching) {
    try {
      // Calling an empty std::function would throw, so an empty listener is passed over silently.
      if (*listener) (*listener)(payload);
    } catch (const std::exception& e) {
      log::get("notes_desktop_lib")->error("listener of {} failed: {}", event, e.what());
    } catch (...) {
      log::get("notes_desktop_lib")->error("listener of {} failed", event);
    }
  }
}

void mark_app_running(bool running) { app_running() = running; }

// Success means the delivery was queued, not that a page received it. Both refusals come before
// anything is posted.
Result<void, FrameworkError> emit_to_all(std::string_view event, const Json& payload) {
  if (!is_valid_event_name(event)) return Err(FrameworkError{"InvalidEventName(\"" + std::string(event) + "\")"});
  if (!app_running()) return Err(FrameworkError{"Runtime(\"the application is not running\")"});
  // Replace invalid UTF-8 rather than throw: a payload from outside must not end the emit.
  std::string json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The lambda owns copies of both texts, since the caller's view may be gone by the time the GTK
  // thread runs it.
  post_to_main([event = std::string(event), json = std::move(json)] { deliver(event, json); });
  return Ok{};
}

}  // namespace notes_desktop_lib::platform
