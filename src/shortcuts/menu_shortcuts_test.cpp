/*
 * Checks the validation of shortcut maps and the accelerator text. The validation cases pin both
 * the messages and their precedence, by item order first and by test order within one item. The
 * reserved list is run through the validation and also compared as text, so a changed entry shows
 * up.
 */
#include "shortcuts/menu_shortcuts.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::shortcuts {
namespace {

using K = MenuKey;
// The values follow the struct's field order: primary, ctrl, alt, shift, key.
constexpr MenuKeyCombo cmd(K key) { return {true, false, false, false, key}; }
constexpr MenuKeyCombo bare(K key) { return {false, false, false, false, key}; }

TEST(MenuShortcutValidation, FirstFailingTestOfTheFirstFailingComboWins) {
  struct Case {
    const char* name;
    MenuShortcuts map;
    const char* error;  // nullptr: accepted
  };
  // The messages are spelled out again here, so a changed wording in the validation fails the
  // test.
  const char* no_command = "a menu shortcut needs the command key";
  const char* reserved = "the system or a standard menu item uses this shortcut";
  const char* control = "only macOS menus use control as a separate modifier";
  const char* shared = "two menu items can't share a shortcut";
  // A case sets only the items it needs and leaves the others empty. In the case where a duplicate
  // stops first, new_note puts CmdOrCtrl+KeyE on the list of seen combos, find meets it there, and
  // the bare KeyQ of export_notes is never looked at.
  const Case cases[] = {
      {"all null", {}, nullptr},
      {"the defaults", DEFAULT_MENU_SHORTCUTS, nullptr},
      {"F5 alone", {.find = bare(K::F5)}, nullptr},
      {"KeyF alone", {.find = bare(K::KeyF)}, no_command},
      {"Alt+F4", {.settings = MenuKeyCombo{false, false, true, false, K::F4}}, reserved},
      {"Alt+KeyF: alt is not the command key", {.settings = MenuKeyCombo{false, false, true, false, K::KeyF}}, no_command},
      {"CmdOrCtrl+KeyC", {.new_note = cmd(K::KeyC)}, reserved},
      {"CmdOrCtrl+Shift+KeyZ", {.export_notes = MenuKeyCombo{true, false, false, true, K::KeyZ}}, reserved},
      {"CmdOrCtrl+Alt+KeyT", {.toggle_sidebar = MenuKeyCombo{true, false, true, false, K::KeyT}}, reserved},
      // Not reserved: on Linux the standard Quit item is disabled and has no accelerator.
      {"CmdOrCtrl+KeyQ", {.new_note = cmd(K::KeyQ)}, nullptr},
      {"ctrl with primary, otherwise valid", {.new_note = MenuKeyCombo{true, true, false, false, K::KeyJ}}, control},
      {"ctrl is tested before the command key",
       {.new_note = MenuKeyCombo{false, true, false, false, K::KeyC}}, control},
      {"find and exportNotes share a combo", {.find = cmd(K::KeyE), .export_notes = cmd(K::KeyE)}, shared},
      {"settings without the command key is reported before the later duplicate",
       {.find = cmd(K::KeyE), .settings = bare(K::KeyS), .export_notes = cmd(K::KeyE)}, no_command},
      {"a duplicate stops before a later invalid combo",
       {.new_note = cmd(K::KeyE), .find = cmd(K::KeyE), .export_notes = bare(K::KeyQ)}, shared},
      {"another item's default is free when that item gets another combo",
       {.new_note = cmd(K::KeyF), .find = cmd(K::KeyG)}, nullptr},
      {"shift makes a different combo", {.find = cmd(K::KeyE), .export_notes = MenuKeyCombo{true, false, false, true, K::KeyE}}, nullptr},
  };
  for (const auto& c : cases) {
    auto result = validate_menu_shortcuts(c.map);
    if (!c.error) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << (result.ok() ? "" : result.error());
    } else {
      // ASSERT ends the test here, so error() is not asked of a successful result below.
      ASSERT_FALSE(result.ok()) << c.name;
      // One side is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

TEST(MenuShortcutValidation, EveryReservedComboIsRefused) {
  for (const auto& combo : RESERVED_MENU_COMBOS) {
    // A single item rules out the duplicate message. No reserved combo sets ctrl, and those
    // without primary are function keys, so each one gets past the earlier tests to the reserved
    // one.
    auto result = validate_menu_shortcuts({.toggle_sidebar = combo});
    ASSERT_FALSE(result.ok()) << combo_accelerator_text(combo);
    EXPECT_EQ(result.error(), "the system or a standard menu item uses this shortcut") << combo_accelerator_text(combo);
  }
}

TEST(AcceleratorText, ModifiersInFixedOrderThenTheKey) {
  struct Case {
    MenuKeyCombo combo;
    const char* text;
  };
  // The case with all four modifiers would fail validation because of ctrl, yet it still has a
  // text: building the text checks nothing.
  const Case cases[] = {
      {{true, false, false, true, K::Digit1}, "CmdOrCtrl+Shift+Digit1"},
      {{false, false, true, false, K::F5}, "Alt+F5"},
      {bare(K::F9), "F9"},
      {{true, true, true, true, K::Backquote}, "CmdOrCtrl+Ctrl+Alt+Shift+Backquote"},
      {cmd(K::Comma), "CmdOrCtrl+Comma"},
      {cmd(K::BracketRight), "CmdOrCtrl+BracketRight"},
      {cmd(K::F12), "CmdOrCtrl+F12"},
  };
  for (const auto& c : cases) EXPECT_EQ(combo_accelerator_text(c.combo), c.text);
  std::vector<std::string> reserved;
  for (const auto& combo : RESERVED_MENU_COMBOS) reserved.push_back(combo_accelerator_text(combo));
  // Comparing the whole list pins its order and content, so adding, dropping or moving a reserved
  // combo means changing this test too.
  EXPECT_EQ(reserved, (std::vector<std::string>{
                          "CmdOrCtrl+KeyZ", "CmdOrCtrl+KeyY", "CmdOrCtrl+Shift+KeyZ", "CmdOrCtrl+KeyX", "CmdOrCtrl+KeyC",
                          "CmdOrCtrl+KeyV", "CmdOrCtrl+KeyA", "Alt+F1", "Alt+F2", "Alt+F3", "Alt+F4", "Alt+F5",
                          "Alt+F6", "Alt+F7", "Alt+F8", "Alt+F9", "Alt+F10", "Alt+F11", "Alt+F12",
                          "CmdOrCtrl+Alt+KeyT", "CmdOrCtrl+Alt+KeyL"}));
}

}  // namespace
}  // namespace notes_desktop_lib::shortcuts
