#pragma once
// The native menu layer: a menu bar of submenus holding ordinary items (id, label with an "&"
// mnemonic, enabled flag, accelerator text), separators and standard items requested by role.
// Chosen ordinary items are reported by id; accelerators can be replaced at run time. The
// tree is plain data here; the GTK widgets behind it live in menu.cpp. GTK-free.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/result.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib::platform {

/// The standard items the menu layer implements itself. On Linux Cut, Copy, Paste and Select
/// All, chosen with the pointer, act on the focused web view or field; their keys are only
/// shown and reach the focused page first, as in a browser. Undo, Redo and Quit are shown
/// disabled.
enum class StandardRole { Undo, Redo, Cut, Copy, Paste, SelectAll, Quit };

struct OrdinaryItem {
  std::string id;
  std::string label;  // "&" marks the mnemonic; "&&" is a literal ampersand
  bool enabled = true;
  /// "CmdOrCtrl", "Ctrl", "Alt", "Shift" and a key name joined by "+", e.g. "CmdOrCtrl+Shift+Digit1".
  std::optional<std::string> accelerator;
};
struct StandardItem {
  StandardRole role;
};
struct Separator {};
struct Submenu;

using MenuEntry = std::variant<OrdinaryItem, StandardItem, Separator, Submenu>;

struct Submenu {
  std::string label;
  std::vector<MenuEntry> items;
};

/// The standard item's label as the menu layer shows it ("Cu&t", "Select &All", ...).
std::string_view standard_label(StandardRole role);
/// The standard item's accelerator text on Linux, or none (Undo, Redo, Quit have none).
std::optional<std::string_view> standard_accelerator(StandardRole role);
/// Whether the menu layer implements the standard item on Linux.
bool standard_enabled(StandardRole role);

/// True when the menu layer accepts `accelerator` (tokens in any of the four modifier names and
/// one of the 59 key names).
bool is_valid_accelerator(std::string_view accelerator);

/// Builds the GTK menu bar from `menu_bar` (a list of submenus) and makes it the application
/// menu: it is shown in the main window, and `on_event` receives the id of every chosen
/// ordinary item on the GTK thread. An accelerator matches its key by position (the hardware
/// key), whatever Shift or the keyboard layout makes the key type. Main thread only.
Result<void, FrameworkError> install_app_menu(std::vector<Submenu> menu_bar, std::function<void(const std::string& id)> on_event);

/// True once an application menu is installed. Any thread.
bool has_app_menu();

/// The installed menu as data, with the accelerators it carries now. Main thread only.
std::vector<Submenu> app_menu_items();

/// Replaces (or, with none, removes) the accelerator of the ordinary item `id`. Main thread only.
Result<void, FrameworkError> set_menu_item_accelerator(std::string_view id, std::optional<std::string_view> accelerator);

/// What GTK shows as the accelerator of the ordinary item `id` ("Ctrl+Shift+1"), or none;
/// the test harness reads it through the automation probe. Main thread only.
std::optional<std::string> shown_accelerator(std::string_view id);

/// Chooses the ordinary item `id` as a click would (automation probe); false when there is no
/// such enabled item. Main thread only.
bool activate_menu_item(std::string_view id);

}  // namespace notes_desktop_lib::platform
