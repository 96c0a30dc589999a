/*
 * Keeps the list of event names and the one emitter they go out through, and turns each event type
 * into its JSON payload. A name must be registered and the emitter mounted before emit can
 * deliver; until then it returns an error text. Changes to the registry lock it exclusively, while
 * lookups and emits share the lock.
 */
#include "ipc/events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "menu/menu_action_json.h"
#include "platform/log.h"

namespace notes_desktop_lib::ipc {

platform::Json event_payload(const AppInfoChanged& event) { return event.payload; }
platform::Json event_payload(const DeepLinkReceived& event) { return deep_link::deep_link_to_json(event.payload); }
platform::Json event_payload(const AuthCallbackFailed& event) { return event.payload; }
platform::Json event_payload(const MenuActionTriggered& event) { return menu::to_wire(event.payload); }

void EventRegistry::register_event(std::string_view name) {
  std::unique_lock lock(mutex_);
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
    auto message = fmt::format("Another event with name {} is already registered!", name);
    platform::log::get("notes_desktop_lib::ipc")->critical("{}", message);
    // abort runs no destructors or exit handlers, so the text goes out first. The death test
    // matches this stderr copy.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  names_.emplace_back(name);
}

void EventRegistry::mount(EventEmitter emitter) {
  std::unique_lock lock(mutex_);
  emitter_ = std::move(emitter);
}

bool EventRegistry::is_registered(std::string_view name) const {
  std::shared_lock lock(mutex_);
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::vector<std::string> EventRegistry::names() const {
  std::shared_lock lock(mutex_);
  return names_;
}

Result<void, std::string> EventRegistry::emit(std::string_view name, const platform::Json& payload) const {
  // Held while the emitter runs, so mount cannot swap it during a call. For the same reason an
  // emitter must not call mount or register_event on this registry.
  std::shared_lock lock(mutex_);
  if (std::find(names_.begin(), names_.end(), name) == names_.end())
    return Err(fmt::format("event `{}` is not registered", name));
  if (!emitter_) return Err(std::string("the events are not mounted yet"));
  try {
    return emitter_(name, payload);
  } catch (const std::exception& e) {
    return Err(std::string(e.what()));
  }
}

EventRegistry& events() {
  static auto* registry = new EventRegistry();  // never destroyed: emits may come during exit
  return *registry;
}

// A second call on the same registry aborts at its first name.
void register_events(EventRegistry& registry) {
  registry.register_event(DeepLinkReceived::kName);
  registry.register_event(MenuActionTriggered::kName);
  registry.register_event(AppInfoChanged::kName);
  registry.register_event(AuthCallbackFailed::kName);
}

}  // namespace notes_desktop_lib::ipc
