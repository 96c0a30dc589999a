// Opening links in the system browser and saving exports.
#include "ipc/commands.h"

namespace notes_desktop_lib::ipc {

Result<void, IpcError> open_external(AppState&, std::string) { return Err(error::not_implemented()); }
Result<bool, IpcError> save_export(std::string, std::vector<std::uint8_t>) { return Err(error::not_implemented()); }

}  // namespace notes_desktop_lib::ipc
