#pragma once
// Shell → page events. A page registers listeners through the framework command
// "plugin:event|listen"; an emitted event reaches every listener of that name in every
// window, as the record {event, id, payload}. GTK-free.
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

/// True for a valid event name: non-empty, only letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view event);

}  // namespace notes_desktop_lib::platform
