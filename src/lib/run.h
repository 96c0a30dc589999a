#pragma once
// The shell's start-up spine: the run step that assembles the application and hands the
// main thread to the event loop, and the setup step the application calls once the loop runs
// and the manifest's windows exist.
#include <future>
#include <string>
#include <vector>

#include "error/result.h"
#include "ipc/secure_store.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib {

/// Builds and runs the application. Returns only when the application could not be built
/// (the error's `debug` text is what the process entry reports); otherwise the event loop
/// ends the process.
Result<void, platform::FrameworkError> run();

/// The setup step, given the secret store's start-up probe (opened beside the windows'
/// creation, see `probe_secure_store`); an error text ends start-up.
Result<void, std::string> setup_app(bool update_enabled, std::shared_future<ipc::SecureStore> secure_store);

/// Opens the platform credential store for `service` on a thread of its own. Opening it
/// negotiates an encrypted session with the Secret Service over the session bus: tens of
/// milliseconds that need not hold the main thread while the first window is made. Answers an
/// empty future when no thread could be started; the setup step then opens the store itself.
std::shared_future<ipc::SecureStore> probe_secure_store(std::string service);

/// The second-instance handler: a later launch's arguments (program name first) and working
/// directory, on the GTK thread.
void on_second_instance(std::vector<std::string> argv, std::string cwd);

}  // namespace notes_desktop_lib
