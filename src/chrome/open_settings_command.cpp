/*
 * Opens the settings window through a job on the main thread and passes the result to the caller's
 * reply.
 */
#include "chrome/open_settings_command.h"

#include "chrome/settings_window.h"
#include "platform/framework_error.h"
#include "platform/main_thread.h"

namespace notes_desktop_lib::chrome {

void open_settings(error::Reply<SettingsPresentation> reply) {
  // Two layers of failure arrive here: the job itself may have thrown, or it ran and returned an
  // error. Both become one result, so the reply is called once on either path.
  platform::run_on_main_then(open_settings_window_on_main, [reply = std::move(reply)](auto outcome) {
    // A job that threw is a framework fault like any other.
    auto opened = outcome ? std::move(outcome).value()
                          : Result<SettingsPresentation, platform::FrameworkError>(
                                Err(platform::FrameworkError{"Runtime(\"" + outcome.error() + "\")"}));
    if (!opened) return reply(Err(error::framework_error_to_ipc_error(opened.error())));
    reply(*opened);
  });
}

}  // namespace notes_desktop_lib::chrome
