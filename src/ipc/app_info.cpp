/*
 * Turns the shell's facts into the JSON object the page reads, with the platform written as a
 * lowercase word.
 */
#include "ipc/app_info.h"

namespace notes_desktop_lib::ipc {

std::string_view to_wire(Platform platform) {
  switch (platform) {
    case Platform::Macos: return "macos";
    case Platform::Windows: return "windows";
    case Platform::Linux: return "linux";
    case Platform::Other: return "other";
  }
  // Reached only by a value that is none of the enumerators.
  return "other";
}

void to_json(nlohmann::ordered_json& j, Platform platform) { j = to_wire(platform); }

void to_json(nlohmann::ordered_json& j, const AppInfo& info) {
  // Replaces whatever j held before; the ordered type then keeps the members in the order assigned
  // here.
  j = nlohmann::ordered_json::object();
  j["productName"] = info.product_name;
  j["version"] = info.version;
  j["platform"] = to_wire(info.platform);
  j["deepLinkSchemes"] = info.deep_link_schemes;
  j["apiBaseUrl"] = info.api_base_url;
  j["apiBaseUrlIsDefault"] = info.api_base_url_is_default;
  j["secureStorageAvailable"] = info.secure_storage_available;
  j["windowChrome"] = info.window_chrome;
}

}  // namespace notes_desktop_lib::ipc
