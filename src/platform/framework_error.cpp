/*
 * Logs a framework error's detail and answers with a fixed text. The logger is looked up once and
 * then kept.
 */
#include "platform/framework_error.h"

#include "platform/log.h"

namespace notes_desktop_lib::error {

IpcError framework_error_to_ipc_error(platform::FrameworkError error) {
  static const auto logger = platform::log::get("notes_desktop_lib::error");
  logger->error("shell framework (GTK/WebKitGTK) error: {}", error.debug);
  return IpcError::internal("internal error");
}

}  // namespace notes_desktop_lib::error
