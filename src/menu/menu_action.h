#pragma once
// The menu actions that reach the page.
#include <cstdint>

namespace notes_desktop_lib::menu {

/// An app command triggered from the menu bar.
enum class MenuAction : std::uint8_t { NewNote, ExportNotes, Find, Settings, ToggleSidebar, About, Help };

}  // namespace notes_desktop_lib::menu
