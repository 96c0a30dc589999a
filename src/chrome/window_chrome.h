#pragma once
// How the windows are drawn, as the page learns it from AppInfo. On Linux the title bar is
// native, there is no backdrop and Settings opens as its own window.
#include <string_view>

#include <nlohmann/json.hpp>

namespace notes_desktop_lib::chrome {

/// Who draws the title bar of the main window.
enum class TitleBar { Native, Overlay, Custom };

/// System backdrop material behind transparent web content.
enum class Backdrop { None, Mica };

/// How Settings is presented on this platform.
enum class SettingsPresentation { Window, InApp };

/// Window chrome facts the frontend needs to draw the right title bar and surfaces.
struct WindowChrome {
  TitleBar title_bar = TitleBar::Native;
  Backdrop backdrop = Backdrop::None;
  SettingsPresentation settings = SettingsPresentation::Window;
  bool operator==(const WindowChrome&) const = default;
};

/// The chrome of this platform: native, none, window.
inline constexpr WindowChrome kLinuxWindowChrome{TitleBar::Native, Backdrop::None, SettingsPresentation::Window};

std::string_view to_wire(TitleBar value);
std::string_view to_wire(Backdrop value);
std::string_view to_wire(SettingsPresentation value);

void to_json(nlohmann::ordered_json& j, TitleBar value);
void to_json(nlohmann::ordered_json& j, Backdrop value);
void to_json(nlohmann::ordered_json& j, SettingsPresentation value);
/// {"titleBar", "backdrop", "settings"}.
void to_json(nlohmann::ordered_json& j, const WindowChrome& value);

}  // namespace notes_desktop_lib::chrome
