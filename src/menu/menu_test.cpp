/*
 * Tests the menu tree, the id search, the shortcut command and the event routing without a real
 * menu. Trees are rendered to compact strings for comparison, FakeMenu stands in for the menu
 * layer and records the calls it gets, and RecordedLog captures log lines while it is in scope.
 * Several tests compare whole call or log lists, so a changed order or an extra call fails them as
 * surely as a wrong value.
 */
#include <map>
#include <set>
#include <mutex>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include "menu/app_menu.h"
#include "menu/menu_event.h"
#include "menu/menu_shortcuts_command.h"
#include "platform/log.h"
#include "shortcuts/menu_shortcuts.h"

namespace notes_desktop_lib::menu {
namespace {

using ::testing::ElementsAre;
using platform::FrameworkError;
using platform::MenuEntry;
using platform::OrdinaryItem;
using platform::Separator;
using platform::StandardItem;
using platform::Submenu;
using shortcuts::MenuKey;
using shortcuts::MenuKeyCombo;
using shortcuts::MenuShortcuts;

// Records "LEVEL [target] message".
class LogRecorder : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Public so that tests can read it and, in the routing test, add their own entries between the
  // log lines.
  std::vector<std::string> lines;

 protected:
  // base_sink calls this with its mutex held. The message only holds views, so the text is
  // formatted into an owned string before returning.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back(fmt::format("{} [{}] {}", spdlog::level::to_string_view(msg.level),
                                std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}
};

// Ties the sink's registration to a scope, so a test that returns early on a failed ASSERT still
// removes it. The sink member is initialized before the constructor body registers it.
struct RecordedLog {
  std::shared_ptr<LogRecorder> sink = std::make_shared<LogRecorder>();
  RecordedLog() { platform::log::add_sink(sink); }
  ~RecordedLog() { platform::log::remove_sink(sink); }
};

// Compact notation: "Label(id Accel)", "-" for a separator, "[Role]" for a standard item,
// "Label{...}" for a submenu; entries joined by ", ".
std::string render(const MenuEntry& e);
// Calls the single-entry overload, which calls back here for submenus; that is why the other one
// is declared first.
std::string render(const std::vector<MenuEntry>& items) {
  std::string out;
  for (const auto& e : items) out += (out.empty() ? "" : ", ") + render(e);
  return out;
}
std::string render(const MenuEntry& e) {
  // The space is written only when there is an accelerator, so an item without one renders as
  // "About Orvu(app.about)".
  if (const auto* o = std::get_if<OrdinaryItem>(&e))
    return fmt::format("{}({}{}{})", o->label, o->id, o->accelerator ? " " : "", o->accelerator.value_or(""));
  if (const auto* s = std::get_if<StandardItem>(&e)) return fmt::format("[{}]", platform::standard_label(s->role));
  if (std::holds_alternative<Separator>(e)) return "-";
  // The last kind left is a submenu; std::get would throw if the variant held anything else.
  const auto& sub = std::get<Submenu>(e);
  return fmt::format("{}{{{}}}", sub.label, render(sub.items));
}
std::vector<std::string> render(const std::vector<Submenu>& bar) {
  std::vector<std::string> out;
  for (const auto& s : bar) out.push_back(render(MenuEntry(s)));
  return out;
}

// Pins labels, ids, separators and accelerators together. Export All Notes shows no accelerator
// because the default shortcuts have none for it.
TEST(AppMenuTree, FileEditViewHelpWithDefaultAccelerators) {
  EXPECT_THAT(render(app_menu_tree("Orvu", true)),
              ElementsAre("&File{New Note(app.new-note CmdOrCtrl+KeyN), -, Export All Notes…(app.export-notes), -, "
                          "Settings…(app.settings CmdOrCtrl+Comma), -, [&Quit]}",
                          "Edit{[Undo], [Redo], -, [Cu&t], [&Copy], [&Paste], [Select &All], -, "
                          "Find…(app.find CmdOrCtrl+KeyF)}",
                          "&View{Toggle Sidebar(app.toggle-sidebar CmdOrCtrl+Shift+Digit1)}",
                          "&Help{Orvu Help(app.help), -, Check for Updates…(app.check-for-updates), About Orvu(app.about)}"));
}

// Without self-update the item is missing from the tree altogether, not just disabled, so the
// search for its id gives null.
TEST(AppMenuTree, HelpMenuWithoutSelfUpdate) {
  auto bar = app_menu_tree("Orvu", false);
  EXPECT_EQ(render(MenuEntry(bar.back())), "&Help{Orvu Help(app.help), -, About Orvu(app.about)}");
  EXPECT_EQ(find_menu_item(bar, CHECK_FOR_UPDATES_ID), nullptr);
  EXPECT_EQ(render(MenuEntry(app_menu_tree("R&D", false).back())), "&Help{R&&D Help(app.help), -, About R&&D(app.about)}")
      << "an ampersand in the product name is not a mnemonic";
}

// Ties the default shortcuts to the parser of the menu layer: a default it could not accept would
// fail here. Actions without a default are skipped, and the two refused texts show that the check
// does not accept everything.
TEST(AppMenuTree, EveryDefaultAcceleratorIsOneTheMenuLayerAccepts) {
  for (auto action : CUSTOMIZABLE_ACTIONS) {
    if (auto text = accelerator_text(shortcuts::DEFAULT_MENU_SHORTCUTS, action)) {
      EXPECT_TRUE(platform::is_valid_accelerator(*text)) << *text;
    }
  }
  EXPECT_FALSE(platform::is_valid_accelerator("CmdOrCtrl+Enter"));
  EXPECT_FALSE(platform::is_valid_accelerator("Meta+KeyA"));
}

TEST(AcceleratorTextOfAction, OnlyTheFiveCarryOne) {
  // The combos are positional, in the order new note, find, settings, toggle sidebar, export
  // notes. As the expected texts show, the first flag gives CmdOrCtrl, the third Alt and the
  // fourth Shift.
  MenuShortcuts all{MenuKeyCombo{true, false, false, false, MenuKey::KeyN}, std::nullopt,
                    MenuKeyCombo{false, false, true, false, MenuKey::F9}, std::nullopt,
                    MenuKeyCombo{true, false, false, true, MenuKey::KeyE}};
  EXPECT_EQ(accelerator_text(all, MenuAction::NewNote), "CmdOrCtrl+KeyN");
  EXPECT_EQ(accelerator_text(all, MenuAction::Find), std::nullopt);
  EXPECT_EQ(accelerator_text(all, MenuAction::Settings), "Alt+F9");
  EXPECT_EQ(accelerator_text(all, MenuAction::ExportNotes), "CmdOrCtrl+Shift+KeyE");
  EXPECT_EQ(accelerator_text(all, MenuAction::About), std::nullopt);
  EXPECT_EQ(accelerator_text(all, MenuAction::Help), std::nullopt);
}

TEST(FindMenuItem, DepthFirstInItemOrderSkippingOtherKinds) {
  // The id "x" occurs twice: two submenus deep in the second entry, and at the top level in the
  // third. A search by level would find "shallow later"; depth first finds "deep first".
  std::vector<MenuEntry> items = {
      StandardItem{platform::StandardRole::Copy},
      Submenu{"A", {Separator{}, Submenu{"A1", {OrdinaryItem{"x", "deep first", true, {}}}}}},
      OrdinaryItem{"x", "shallow later", true, {}},
      OrdinaryItem{"y", "y", true, {}},
  };
  ASSERT_NE(find_menu_item(items, "x"), nullptr);
  EXPECT_EQ(find_menu_item(items, "x")->label, "deep first");
  EXPECT_EQ(find_menu_item(items, "y")->label, "y");
  EXPECT_EQ(find_menu_item(items, "A"), nullptr) << "a submenu is not an ordinary item";
  EXPECT_EQ(find_menu_item(items, "z"), nullptr);
}

// A menu layer that keeps the tree and can be told to fail on one item.
class FakeMenu : public MenuLayer {
 public:
  explicit FakeMenu(std::optional<std::vector<Submenu>> tree) : tree_(std::move(tree)) {}
  std::optional<std::vector<Submenu>> items() override { return tree_; }
  Result<void, FrameworkError> set_accelerator(std::string_view id, std::optional<std::string> accel) override {
    // Recorded before the failure check, so a refused call shows up in the list too. A removed
    // accelerator is written as "none".
    auto call = fmt::format("{}={}", id, accel.value_or("none"));
    calls.push_back(call);
    if (fail_on.count(call) || fail_on.count(std::string(id)))
      return Err(FrameworkError{fmt::format("Menu(\"{} refused\")", id)});
    // Reached only on success, so this map holds what the menu would show, while calls holds what
    // was attempted.
    accelerators[std::string(id)] = accel;
    return Ok{};
  }
  // A bare id fails in the custom pass and in the rollback alike; an "id=accelerator" entry fails
  // for that one value, which lets the rollback succeed.
  std::set<std::string> fail_on;  // ids, or "id=accelerator" calls, that fail
  std::vector<std::string> calls;
  std::map<std::string, std::optional<std::string>> accelerators;

 private:
  std::optional<std::vector<Submenu>> tree_;
};

// A valid map with a mix of cases: Find has F3 without modifiers, and Settings has no combo, so
// its accelerator must be removed.
MenuShortcuts custom() {
  return {MenuKeyCombo{true, false, false, false, MenuKey::KeyJ}, MenuKeyCombo{false, false, false, false, MenuKey::F3},
          std::nullopt, MenuKeyCombo{true, false, true, false, MenuKey::KeyB},
          MenuKeyCombo{true, false, false, true, MenuKey::KeyE}};
}

TEST(SetMenuShortcuts, AppliesTheFiveInFixedOrder) {
  FakeMenu menu(app_menu_tree("Orvu", true));
  ASSERT_TRUE(set_menu_shortcuts("main", custom(), menu).ok());
  // Settings still gets a call with "none"; skipping it would leave the old accelerator in place.
  EXPECT_THAT(menu.calls, ElementsAre("app.new-note=CmdOrCtrl+KeyJ", "app.find=F3", "app.settings=none",
                                      "app.toggle-sidebar=CmdOrCtrl+Alt+KeyB", "app.export-notes=CmdOrCtrl+Shift+KeyE"));
  // Cleared so that the second list shows the second pass alone. An empty map is valid and removes
  // all five accelerators.
  menu.calls.clear();
  ASSERT_TRUE(set_menu_shortcuts("main", MenuShortcuts{}, menu).ok()) << "all null";
  EXPECT_THAT(menu.calls, ElementsAre("app.new-note=none", "app.find=none", "app.settings=none",
                                      "app.toggle-sidebar=none", "app.export-notes=none"));
}

TEST(SetMenuShortcuts, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    const char* label;
    MenuShortcuts map;
    const char* error;
  };
  // The second row breaks both rules and expects the window message, which fixes the order of the
  // checks. Fields not named in the initializer stay empty.
  const Case cases[] = {
      {"another window, whatever the map", "settings", custom(), "only the main window sets menu shortcuts"},
      {"another window with an invalid map", "settings", {.find = MenuKeyCombo{false, true, false, false, MenuKey::KeyF}},
       "only the main window sets menu shortcuts"},
      {"invalid map", "main", {.find = MenuKeyCombo{false, false, false, false, MenuKey::KeyF}},
       "a menu shortcut needs the command key"},
  };
  for (const auto& c : cases) {
    FakeMenu menu(app_menu_tree("Orvu", true));
    auto result = set_menu_shortcuts(c.label, c.map, menu);
    ASSERT_FALSE(result.ok()) << c.name;
    // The string alternative marks a refusal of the input, as opposed to an error from the menu
    // layer.
    ASSERT_TRUE(std::holds_alternative<std::string>(result.error())) << c.name;
    EXPECT_EQ(std::get<std::string>(result.error()), c.error) << c.name;
    // No recorded call means the refusal came before the first change to the menu.
    EXPECT_TRUE(menu.calls.empty()) << c.name;
  }
}

TEST(SetMenuShortcuts, WithoutAMenuAnswersNullAndMissingItemsAreSkipped) {
  FakeMenu none(std::nullopt);
  EXPECT_TRUE(set_menu_shortcuts("main", custom(), none).ok());
  EXPECT_TRUE(none.calls.empty());

  // Only one of the five items exists here, so the pass makes one call and still succeeds.
  FakeMenu partial(std::vector<Submenu>{Submenu{"&View", {OrdinaryItem{"app.toggle-sidebar", "Toggle Sidebar", true, {}}}}});
  EXPECT_TRUE(set_menu_shortcuts("main", custom(), partial).ok());
  EXPECT_THAT(partial.calls, ElementsAre("app.toggle-sidebar=CmdOrCtrl+Alt+KeyB"));
}

TEST(SetMenuShortcuts, AFailedPassIsRolledBackToTheDefaults) {
  RecordedLog log;
  FakeMenu menu(app_menu_tree("Orvu", false));
  // Failing by id makes the rollback stop at Settings as well. Toggle Sidebar and Export Notes are
  // therefore not reached in either pass.
  menu.fail_on = {"app.settings"};
  auto result = set_menu_shortcuts("main", custom(), menu);
  ASSERT_FALSE(result.ok());
  ASSERT_TRUE(std::holds_alternative<FrameworkError>(result.error()));
  EXPECT_EQ(std::get<FrameworkError>(result.error()).debug, "Menu(\"app.settings refused\")") << "the first error";
  EXPECT_THAT(menu.calls, ElementsAre("app.new-note=CmdOrCtrl+KeyJ", "app.find=F3", "app.settings=none",
                                      // the rollback pass, stopped at the same item
                                      "app.new-note=CmdOrCtrl+KeyN", "app.find=CmdOrCtrl+KeyF",
                                      "app.settings=CmdOrCtrl+Comma"));
  EXPECT_EQ(menu.accelerators["app.new-note"], "CmdOrCtrl+KeyN") << "what was applied before the failure is overwritten";
  EXPECT_THAT(log.sink->lines,
              ElementsAre("warning [notes_desktop_lib::menu] menu shortcuts not applied, restoring the defaults: "
                          "Menu(\"app.settings refused\")",
                          "error [notes_desktop_lib::menu] could not restore the default menu shortcuts: "
                          "Menu(\"app.settings refused\")"));

  // A fresh recorder that starts empty, so the lines logged by the first half do not count below.
  RecordedLog quiet;
  FakeMenu later(app_menu_tree("Orvu", false));
  // Only the custom value is refused. The default for this item is none, which makes the call
  // "app.export-notes=none", so the rollback runs to its end.
  later.fail_on = {"app.export-notes=CmdOrCtrl+KeyE"};
  auto second = set_menu_shortcuts("main", {.new_note = MenuKeyCombo{true, false, false, false, MenuKey::KeyJ},
                                            .export_notes = MenuKeyCombo{true, false, false, false, MenuKey::KeyE}},
                                   later);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(later.accelerators["app.new-note"], "CmdOrCtrl+KeyN");
  EXPECT_EQ(quiet.sink->lines.size(), 1u) << "the defaults (export has none) were restored: one warning only";
}

// Each row gives the chosen id, the answers of the two fallible callbacks and the full sequence of
// calls and log lines expected.
TEST(OnMenuEvent, RoutesEachItem) {
  struct Case {
    const char* name;
    std::string id;
    Result<SettingsOpened, std::string> settings;
    Result<void, std::string> emit;
    std::vector<std::string> expected;
  };
  // The settings answer matters only in the "app.settings" rows; elsewhere that callback is not
  // called, and its absence from the expected list proves it.
  const Case cases[] = {
      {"new note reaches the page", "app.new-note", SettingsOpened::Window, Ok{}, {"emit newNote"}},
      {"every other action too", "app.toggle-sidebar", SettingsOpened::Window, Ok{}, {"emit toggleSidebar"}},
      {"about", "app.about", SettingsOpened::Window, Ok{}, {"emit about"}},
      {"settings opens the window and sends nothing", "app.settings", SettingsOpened::Window, Ok{}, {"open settings"}},
      {"settings shown in the page", "app.settings", SettingsOpened::InApp, Ok{}, {"open settings", "emit settings"}},
      {"a failed settings window still reaches the page", "app.settings", Err(std::string("WindowNotFound")), Ok{},
       {"open settings", "error [notes_desktop_lib] could not open the settings window: WindowNotFound",
        "emit settings"}},
      {"a failed emit is only logged", "app.export-notes", SettingsOpened::Window, Err(std::string("no listener")),
       {"emit exportNotes", "warning [notes_desktop_lib] could not emit menu action ExportNotes: no listener"}},
      {"check for updates", "app.check-for-updates", SettingsOpened::Window, Ok{}, {"update check"}},
      {"a standard item's id is ignored", "edit.copy", SettingsOpened::Window, Ok{}, {}},
  };
  for (const auto& c : cases) {
    RecordedLog log;
    auto& lines = log.sink->lines;  // calls and log lines in one list, so their order shows
    // The callbacks capture the row and the list by reference, which is fine because the handlers
    // live no longer than this iteration.
    MenuEventHandlers handlers{
        [&] { lines.push_back("update check"); },
        [&]() -> Result<SettingsOpened, std::string> {
          lines.push_back("open settings");
          return c.settings;
        },
        [&](MenuAction a) -> Result<void, std::string> {
          lines.push_back(fmt::format("emit {}", wire_name(a)));
          return c.emit;
        }};
    on_menu_event(handlers, c.id);
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::menu
