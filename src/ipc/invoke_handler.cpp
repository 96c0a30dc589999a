#include "ipc/invoke_handler.h"

#include <array>
#include <string_view>

namespace notes_desktop_lib::ipc {

// Until each command has its body it answers the framework's fixed fault text, so no call
// can claim a success it did not have.
bool invoke_handler(platform::Invoke& call) {
  static constexpr std::array<std::string_view, 11> names = {
      "app_info",          "set_api_base_url",    "reset_api_base_url",      "session_token_get",
      "session_token_set", "session_token_clear", "take_pending_deep_links", "open_settings",
      "open_external",     "save_export",         "set_menu_shortcuts"};
  for (auto name : names) {
    if (call.command == name) {
      call.responder.reject(nlohmann::json{{"kind", "internal"}, {"message", "internal error"}});
      return true;
    }
  }
  return false;
}

}  // namespace notes_desktop_lib::ipc
