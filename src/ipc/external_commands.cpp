// Opening links in the system browser and saving exports.
#include "ipc/app_state.h"
#include "ipc/commands.h"
#include "ipc/open_external.h"
#include "ipc/save_export.h"
#include "platform/runtime.h"

namespace notes_desktop_lib::ipc {

Result<void, IpcError> open_external(AppState& state, std::string url) { return open_external_url(state.settings, url); }

Result<bool, IpcError> save_export(std::string file_name, std::vector<std::uint8_t> bytes) {
  if (auto checked = check_export(file_name, bytes.size()); !checked) return Err(std::move(checked).error());
  // The dialog waits for the user: it and the whole write run on the blocking pool.
  auto outcome = platform::runtime::spawn_blocking(
                     [name = std::move(file_name), data = std::move(bytes)] { return write_export(name, data); })
                     .join();
  if (!outcome) return Err(IpcError::internal("export task failed: " + outcome.error()));
  return std::move(outcome).value();
}

}  // namespace notes_desktop_lib::ipc
