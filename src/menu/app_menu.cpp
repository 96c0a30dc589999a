/*
 * Builds the menu bar as plain data and translates between actions, item ids, names and
 * accelerator texts. MenuAction values serve as indexes into the id and name arrays, so the enum
 * and those arrays must keep one common order. An item gets its id that way when the tree is
 * built, and action_for_id reverses the step when an id comes back from a chosen item.
 */
#include "menu/app_menu.h"

#include <fmt/format.h>

#include "shortcuts/menu_shortcuts.h"

namespace notes_desktop_lib::menu {
namespace {

using platform::MenuEntry;
using platform::OrdinaryItem;
using platform::Separator;
using platform::StandardItem;
using platform::StandardRole;
using platform::Submenu;

// The accelerator comes from the default shortcuts, so custom ones have to be applied after the
// tree is built.
OrdinaryItem item(MenuAction action, std::string label) {
  return OrdinaryItem{std::string(MENU_ACTION_IDS[static_cast<std::size_t>(action)]), std::move(label), true,
                      accelerator_text(shortcuts::DEFAULT_MENU_SHORTCUTS, action)};
}

// "&" is the mnemonic marker, so a product name containing one must be escaped.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Doubles the marker: "R&D" becomes "R&&D".
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

}  // namespace

// The array is indexed without a bounds check, so a new action needs its entry here at the
// matching position.
std::string_view wire_name(MenuAction action) {
  static constexpr std::array<std::string_view, 7> names = {"newNote",  "exportNotes",   "find", "settings",
                                                            "toggleSidebar", "about", "help"};
  return names[static_cast<std::size_t>(action)];
}

std::string_view type_name(MenuAction action) {
  static constexpr std::array<std::string_view, 7> names = {"NewNote",       "ExportNotes", "Find", "Settings",
                                                            "ToggleSidebar", "About",       "Help"};
  return names[static_cast<std::size_t>(action)];
}

// The position of the match is the action: "app.settings" sits at index 3, which is
// MenuAction::Settings.
std::optional<MenuAction> action_for_id(std::string_view id) {
  for (std::size_t i = 0; i < MENU_ACTION_IDS.size(); ++i)
    if (MENU_ACTION_IDS[i] == id) return static_cast<MenuAction>(i);
  return std::nullopt;
}

std::optional<std::string> accelerator_text(const shortcuts::MenuShortcuts& s, MenuAction action) {
  // Points at the chosen optional field without copying it. It is set before use because the
  // default case returns.
  const std::optional<shortcuts::MenuKeyCombo>* combo = nullptr;
  switch (action) {
    case MenuAction::NewNote: combo = &s.new_note; break;
    case MenuAction::Find: combo = &s.find; break;
    case MenuAction::Settings: combo = &s.settings; break;
    case MenuAction::ToggleSidebar: combo = &s.toggle_sidebar; break;
    case MenuAction::ExportNotes: combo = &s.export_notes; break;
    default: return std::nullopt;
  }
  // One dereference reaches the optional, which may be empty; two reach the combo.
  if (!*combo) return std::nullopt;
  return shortcuts::combo_accelerator_text(**combo);
}

std::vector<Submenu> app_menu_tree(std::string_view product_name, bool self_update) {
  auto name = escape(product_name);
  // Created in the order the menu layer builds them; the tree then places them.
  auto new_note = item(MenuAction::NewNote, "New Note");
  auto find = item(MenuAction::Find, "Find…");
  auto settings = item(MenuAction::Settings, "Settings…");
  auto help = item(MenuAction::Help, fmt::format("{} Help", name));
  auto export_notes = item(MenuAction::ExportNotes, "Export All Notes…");
  auto toggle_sidebar = item(MenuAction::ToggleSidebar, "Toggle Sidebar");
  auto about = item(MenuAction::About, fmt::format("About {}", name));

  Submenu file{"&File",
               {new_note, Separator{}, export_notes, Separator{}, settings, Separator{}, StandardItem{StandardRole::Quit}}};
  Submenu edit{"Edit",
               {StandardItem{StandardRole::Undo}, StandardItem{StandardRole::Redo}, Separator{},
                StandardItem{StandardRole::Cut}, StandardItem{StandardRole::Copy}, StandardItem{StandardRole::Paste},
                StandardItem{StandardRole::SelectAll}, Separator{}, find}};
  Submenu view{"&View", {toggle_sidebar}};
  Submenu help_menu{"&Help", {help, Separator{}}};
  // Added between the separator and About, so without self-update the separator still divides Help
  // from About.
  if (self_update)
    help_menu.items.push_back(OrdinaryItem{std::string(CHECK_FOR_UPDATES_ID), "Check for Updates…", true, std::nullopt});
  help_menu.items.push_back(about);
  return {file, edit, view, help_menu};
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
const platform::OrdinaryItem* find_menu_item(const std::vector<MenuEntry>& items, std::string_view id) {
  for (const auto& entry : items) {
    // An id that occurs twice resolves to the first one met, even when it lies deeper than the
    // second.
    if (const auto* o = std::get_if<OrdinaryItem>(&entry); o && o->id == id) return o;
    if (const auto* sub = std::get_if<Submenu>(&entry))
      if (const auto* found = find_menu_item(sub->items, id)) return found;
  }
  return nullptr;
}

const platform::OrdinaryItem* find_menu_item(const std::vector<Submenu>& menu_bar, std::string_view id) {
  for (const auto& sub : menu_bar)
    if (const auto* found = find_menu_item(sub.items, id)) return found;
  return nullptr;
}

}  // namespace notes_desktop_lib::menu
