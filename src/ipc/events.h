#pragma once
// The four typed events the shell emits to every window, and the registry they go through.
// Each event type wraps its payload; on the wire the payload is the event's whole value.
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "deep_link/deep_link.h"
#include "error/result.h"
#include "ipc/app_info.h"
#include "menu/menu_action.h"
#include "platform/invoke.h"

namespace notes_desktop_lib::ipc {

/// The API server changed (possibly from the Settings window); every window should reload.
struct AppInfoChanged {
  static constexpr std::string_view kName = "app-info-changed";
  AppInfo payload;
};

/// A validated deep link arrived (warm start or second instance).
struct DeepLinkReceived {
  static constexpr std::string_view kName = "deep-link-received";
  deep_link::DeepLink payload;
};

/// The browser came back from sign-in with an OAuth error; delivered live only, never queued.
struct AuthCallbackFailed {
  static constexpr std::string_view kName = "auth-callback-failed";
  deep_link::AuthCallbackFailure payload;
};

/// The user picked an app item in the native menu.
struct MenuActionTriggered {
  static constexpr std::string_view kName = "menu-action-triggered";
  menu::MenuAction payload;
};

platform::Json event_payload(const AppInfoChanged& event);
platform::Json event_payload(const DeepLinkReceived& event);
platform::Json event_payload(const AuthCallbackFailed& event);
platform::Json event_payload(const MenuActionTriggered& event);

/// Delivers one event to every window; an error text when it could not. Supplied by the
/// platform layer when the events are mounted.
using EventEmitter = std::function<Result<void, std::string>(std::string_view name, const platform::Json& payload)>;

/// The registered event names and the emitter. Registration happens once at start-up; every
/// emit takes the read lock, so emits from any thread run side by side.
class EventRegistry {
 public:
  /// Registers `name`. A second registration of the same name is a programming error that
  /// stops the process: "Another event with name {} is already registered!".
  void register_event(std::string_view name);
  /// Installs the emitter (the setup step mounts the events with the platform's emitter).
  void mount(EventEmitter emitter);
  bool is_registered(std::string_view name) const;
  /// The registered names in registration order.
  std::vector<std::string> names() const;

  /// Emits `payload` under `name`. Fails for a name that is not registered or before the
  /// events are mounted; the emitter logs the failure, and it never fails its operation.
  Result<void, std::string> emit(std::string_view name, const platform::Json& payload) const;

  template <class Event>
  Result<void, std::string> emit(const Event& event) const {
    return emit(Event::kName, event_payload(event));
  }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::string> names_;
  EventEmitter emitter_;
};

/// The process's registry.
EventRegistry& events();

/// Registers the four events in their order: "deep-link-received", "menu-action-triggered",
/// "app-info-changed", "auth-callback-failed".
void register_events(EventRegistry& registry = events());

}  // namespace notes_desktop_lib::ipc
