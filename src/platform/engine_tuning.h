#pragma once
// The web engine's settings this application chooses for its own web processes. WebKit hands
// the shell's environment to every process it starts, so they are set there; programs the
// shell opens for the user leave them out.
#include <string>
#include <vector>

namespace notes_desktop_lib::platform {

/// Sets the engine's variables that are not set yet (a value already there, a developer's own,
/// is kept). Call first thing in main, before any thread starts: the environment is not safe
/// to change while another thread may read it.
void tune_web_engine();

/// The variables `tune_web_engine` set, for launches of other programs to unset.
const std::vector<std::string>& engine_tuning_set();

}  // namespace notes_desktop_lib::platform
