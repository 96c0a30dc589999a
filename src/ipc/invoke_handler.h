#pragma once
// The command dispatcher the bridge calls for every admitted call.
#include "platform/invoke.h"

namespace notes_desktop_lib::ipc {

/// Starts the named command as a task and answers through `call.responder`; returns false
/// for a name it does not know. Runs on the GTK thread and never blocks.
bool invoke_handler(platform::Invoke& call);

}  // namespace notes_desktop_lib::ipc
