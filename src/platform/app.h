#pragma once
// The application: GTK, the shared web context, the components in the order they were added,
// the windows of the manifest, the setup step and the GTK event loop. GTK-free.
//
// Start-up sequence of build() and run():
//   build: GTK is initialised, the context is kept, each component's `init` runs in the order
//          added (a component may end the process, as the single-instance check does for a
//          second launch), then the menu step.
//   run:   the manifest's windows with `create` are made (hidden when the manifest says so),
//          the setup step runs, and the loop runs until the last window has closed; then each
//          component's `on_exit` runs and the process ends with status 0.
#include <functional>
#include <string>
#include <vector>

#include "error/result.h"
#include "platform/context.h"
#include "platform/framework_error.h"
#include "platform/invoke.h"

namespace notes_desktop_lib::platform {

/// One framework component (single instance, logging, window state, ...).
struct Component {
  std::string name;
  /// Runs on the GTK thread during build(); an error fails the build.
  std::function<Result<void, FrameworkError>()> init;
  /// Runs on the GTK thread once the loop has ended (e.g. saving the window state).
  std::function<void()> on_exit;
};

class AppBuilder {
 public:
  AppBuilder& component(Component component);
  /// The menu step, run after the components during build().
  AppBuilder& menu(std::function<Result<void, FrameworkError>()> build_menu);
  /// The dispatcher for every call the grant table admits.
  AppBuilder& invoke_handler(InvokeHandler handler);
  /// The setup step; a failure ends the process with "Failed to setup app: error encountered
  /// during setup hook: {}" on standard error and status 1.
  AppBuilder& setup(std::function<Result<void, std::string>()> setup);

  /// Builds the application with `context`, which the application owns afterwards.
  Result<void, FrameworkError> build(Context context);

  /// Hands the thread to the event loop; ends the process when the loop ends.
  [[noreturn]] void run();

 private:
  std::vector<Component> components_;
  std::function<Result<void, FrameworkError>()> build_menu_;
  std::function<Result<void, std::string>()> setup_;
  bool built_ = false;
};

/// The application context; valid from build() on. Any thread.
const Context& app_context();

/// The command line the process was started with (program name first) and its working
/// directory; recorded by the process entry before anything else.
void set_command_line(int argc, char** argv);
const std::vector<std::string>& command_line();

/// Ends the event loop (the process then exits as after the last window). GTK thread only.
void quit_app();

/// Ends the application as quitting does: every window is asked to close as its close button
/// would (its page's close handlers run first), and the loop ends once the last has gone and
/// the web engine's storage has settled; at once when there is no window. GTK thread only.
void close_app();

}  // namespace notes_desktop_lib::platform
