#pragma once
// The shell's start-up spine: the run step that assembles the application and hands the
// main thread to the event loop, and the setup step the application calls once the loop runs
// and the manifest's windows exist.
#include <string>
#include <vector>

#include "error/result.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib {

/// Builds and runs the application. Returns only when the application could not be built
/// (the error's `debug` text is what the process entry reports); otherwise the event loop
/// ends the process.
Result<void, platform::FrameworkError> run();

/// The setup step; an error text ends start-up.
Result<void, std::string> setup_app(bool update_enabled);

/// The second-instance handler: a later launch's arguments (program name first) and working
/// directory, on the GTK thread.
void on_second_instance(std::vector<std::string> argv, std::string cwd);

}  // namespace notes_desktop_lib
