// Draining the deep-link inbox: from now on accepted links are emitted as events.
#include "ipc/app_state.h"
#include "ipc/commands.h"

namespace notes_desktop_lib::ipc {

Result<std::vector<deep_link::DeepLink>, IpcError> take_pending_deep_links(AppState& state) {
  return state.deep_link_inbox.take_pending();
}

}  // namespace notes_desktop_lib::ipc
