// Draining the deep-link inbox (owned with the deep-link routing).
#include "ipc/commands.h"

namespace notes_desktop_lib::ipc {

Result<std::vector<deep_link::DeepLink>, IpcError> take_pending_deep_links(AppState&) {
  return Err(error::not_implemented());
}

}  // namespace notes_desktop_lib::ipc
