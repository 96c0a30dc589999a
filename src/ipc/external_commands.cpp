// Opening links in the system browser and saving exports.
#include "ipc/app_state.h"
#include "ipc/commands.h"
#include "ipc/open_external.h"
#include "ipc/save_export.h"
#include "platform/runtime.h"

namespace notes_desktop_lib::ipc {

void open_external(AppState& state, std::string url, Reply<void> reply) {
  open_external_url(state.settings, url, std::move(reply));
}

void save_export(std::string file_name, std::vector<std::uint8_t> bytes, Reply<bool> reply) {
  if (auto checked = check_export(file_name, bytes.size()); !checked) return reply(Err(std::move(checked).error()));
  // The dialog waits for the user: it and the whole write run on the blocking pool, whose job
  // answers; the worker is free at once.
  platform::runtime::post_blocking([name = std::move(file_name), data = std::move(bytes), reply = std::move(reply)] {
    try {
      reply(write_export(name, data));
    } catch (const std::exception& e) {
      reply(Err(IpcError::internal(std::string("export task failed: ") + e.what())));
    } catch (...) {
      reply(Err(IpcError::internal("export task failed: the task ended with an unknown exception")));
    }
  });
}

}  // namespace notes_desktop_lib::ipc
