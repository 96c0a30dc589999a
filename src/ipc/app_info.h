#pragma once
// What the shell tells the page about itself.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "chrome/window_chrome.h"

namespace notes_desktop_lib::ipc {

/// Operating system family, for platform-specific chrome.
enum class Platform { Macos, Windows, Linux, Other };

/// Static and configured facts the frontend needs at startup.
struct AppInfo {
  std::string product_name;
  std::string version;
  Platform platform = Platform::Linux;
  std::vector<std::string> deep_link_schemes;
  /// The effective API server in its normalised text form.
  std::string api_base_url;
  /// True when no override is stored.
  bool api_base_url_is_default = true;
  /// False when the secret store could not be opened at start-up.
  bool secure_storage_available = false;
  chrome::WindowChrome window_chrome = chrome::kLinuxWindowChrome;
  bool operator==(const AppInfo&) const = default;
};

std::string_view to_wire(Platform platform);

void to_json(nlohmann::ordered_json& j, Platform platform);
/// {"productName", "version", "platform", "deepLinkSchemes", "apiBaseUrl",
///  "apiBaseUrlIsDefault", "secureStorageAvailable", "windowChrome"}.
void to_json(nlohmann::ordered_json& j, const AppInfo& info);

}  // namespace notes_desktop_lib::ipc
