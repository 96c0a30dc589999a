#pragma once
// The command dispatcher the bridge calls for every admitted call.
#include <string_view>
#include <vector>

#include "platform/invoke.h"

namespace notes_desktop_lib::ipc {

/// Starts the named command as one detached task on the async runtime and returns true at
/// once; the task reads the arguments, runs the body and answers through `call.responder`
/// (moved out of `call`). Returns false, leaving `call` untouched and unanswered, for a name it
/// does not know. Names match exactly and case-sensitively. Runs on the GTK thread and never
/// blocks.
bool invoke_handler(platform::Invoke& call);

/// The names the dispatcher knows, in the order of the command list.
std::vector<std::string_view> dispatched_commands();

}  // namespace notes_desktop_lib::ipc
