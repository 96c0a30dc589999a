#pragma once
// Shell → page events. A page registers listeners through the framework command
// "plugin:event|listen"; an emitted event reaches every listener of that name in every
// window, as the record {event, id, payload}. GTK-free.
//
// Components also report to the shell itself (the deep-link component's "deep-link://new-url"):
// shell-side listeners subscribe with listen_any and stay out of every page.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/result.h"
#include "platform/invoke.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib::platform {

/// Delivers `payload` to the listeners of `event` in every window. Callable from any thread
/// (the delivery is posted to the GTK thread and not waited for). The payload is passed to
/// the page as a JSON value, never pasted into script text. Fails only when the event name is
/// not a valid event name or no application is running.
Result<void, FrameworkError> emit_to_all(std::string_view event, const Json& payload);

/// A shell-side listener; receives the event's payload as JSON text.
using EventListener = std::function<void(std::string_view payload)>;

/// Subscribes `listener` to `event` whatever the event's target; answers the subscription's id.
/// Any thread.
std::uint64_t listen_any(std::string event, EventListener listener);

/// Ends a subscription; an unknown id does nothing. Any thread.
void unlisten(std::uint64_t id);

/// Delivers `payload` (JSON text) to the shell-side listeners of `event` on the calling thread,
/// in the order they subscribed. A listener that throws is logged and the others still run.
void emit_to_listeners(std::string_view event, std::string_view payload);

/// True for a valid event name: non-empty, only letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view event);

}  // namespace notes_desktop_lib::platform
