// The application menu as GTK builds it, in a window with a text field standing in for the
// web view. Keys are pressed through XTest, so they arrive as a keyboard's would: hardware key
// codes (a US keyboard's positions, given as numbers below) under the server's layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

// Xlib's macros come last: None and Bool would clash with the test framework's names.
#include <gdk/gdkx.h>

#include "menu/app_menu.h"
#include "menu/menu_shortcuts_command.h"
#include "platform/menu.h"
#include "platform/menu_gtk.h"
#include "shortcuts/menu_shortcuts.h"
#include "xtest_keys.h"

namespace notes_desktop_lib {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> chosen;
GtkWidget* window = nullptr;
GtkWidget* entry = nullptr;

void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

int releases = 0;

gboolean count_release_cb(GtkWidget*, GdkEventKey*, gpointer) {
  ++releases;
  return FALSE;
}

// Presses `chord` (xtest_keys.h) in the window; true when it chose a menu item.
bool press(std::string_view chord) {
  const std::size_t before = chosen.size();
  const int parts = 1 + static_cast<int>(std::count(chord.begin(), chord.end(), '+'));
  const int expected = releases + parts;
  gtk_window_present(GTK_WINDOW(window));
  Display* display = gdk_x11_get_default_xdisplay();
  // No window manager hands out the focus.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XSetInputFocus(display, gdk_x11_window_get_xid(gtk_widget_get_window(window)), RevertToPointerRoot, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  EXPECT_TRUE(orvu_testing::xtest_chord(display, chord)) << chord;
  // Every key of the chord comes back released once the window has handled the chord.
  for (int i = 0; i < 1000 && releases < expected; ++i) {
    pump();
    if (releases < expected) g_usleep(2000);
  }
  EXPECT_EQ(releases, expected) << chord << ": the window did not get every key";
  pump();
  return chosen.size() > before;
}

// The server's keyboard layout; the positions of the keys stay.
void use_layout(const char* layout) {
  const std::string command = std::string("setxkbmap -layout ") + layout;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  pump();
}

// "label[disabled]" per item of each submenu; separators as "-".
std::vector<std::string> shown_tree() {
  std::vector<std::string> out;
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* bar = GTK_WIDGET(kids->data);
  g_list_free(kids);
  GList* subs = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* s = subs; s; s = s->next) {
    std::string line = gtk_menu_item_get_label(GTK_MENU_ITEM(s->data));
    line += ":";
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(s->data));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
      line += " ";
      if (GTK_IS_SEPARATOR_MENU_ITEM(i->data)) {
        line += "-";
        continue;
      }
      line += gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
      if (!gtk_widget_get_sensitive(GTK_WIDGET(i->data))) line += "[disabled]";
    }
    g_list_free(items);
    out.push_back(line);
  }
  g_list_free(subs);
  return out;
}

class MenuGtk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    ASSERT_TRUE(platform::install_app_menu(menu::app_menu_tree("Orvu", true),
                                           [](const std::string& id) { chosen.push_back(id); })
                    .ok());
    platform::attach_app_menu(GTK_WINDOW(window));
    g_signal_connect(window, "key-release-event", G_CALLBACK(count_release_cb), nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    pump();
  }
  void SetUp() override { chosen.clear(); }
};

TEST_F(MenuGtk, LabelsMnemonicsAndEnabledStates) {
  EXPECT_THAT(shown_tree(),
              ElementsAre("_File: New Note - Export All Notes… - Settings… - _Quit[disabled]",
                          "Edit: Undo[disabled] Redo[disabled] - Cu_t _Copy _Paste Select _All - Find…",
                          "_View: Toggle Sidebar", "_Help: Orvu Help - Check for Updates… About Orvu"));
}

TEST_F(MenuGtk, DefaultAcceleratorsAreShownAndChooseTheirItems) {
  EXPECT_EQ(platform::shown_accelerator("app.new-note"), "Ctrl+N");
  EXPECT_EQ(platform::shown_accelerator("app.find"), "Ctrl+F");
  EXPECT_EQ(platform::shown_accelerator("app.settings"), "Ctrl+,");
  EXPECT_EQ(platform::shown_accelerator("app.toggle-sidebar"), "Shift+Ctrl+1");
  EXPECT_EQ(platform::shown_accelerator("app.export-notes"), std::nullopt);
  EXPECT_EQ(platform::shown_accelerator("app.about"), std::nullopt);
  EXPECT_TRUE(press("ctrl+57"));  // N
  EXPECT_TRUE(press("ctrl+59"));  // Comma
  EXPECT_TRUE(press("ctrl+shift+10"));  // Digit1, which types "!" with Shift
  EXPECT_THAT(chosen, ElementsAre("app.new-note", "app.settings", "app.toggle-sidebar"));
  EXPECT_TRUE(platform::activate_menu_item("app.check-for-updates"));
  EXPECT_EQ(chosen.back(), "app.check-for-updates");
}

// The standard item labelled `label` ("Select _All") in the Edit menu.
GtkWidget* edit_item(const char* label) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
  GList* subs = gtk_container_get_children(GTK_CONTAINER(kids->data));
  g_list_free(kids);
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(g_list_nth_data(subs, 1)));
  g_list_free(subs);
  GtkWidget* found = nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* i = items; i && !found; i = i->next) {
    if (GTK_IS_MENU_ITEM(i->data) && g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)), label) == 0) {
      found = GTK_WIDGET(i->data);
    }
  }
  g_list_free(items);
  return found;
}

TEST_F(MenuGtk, StandardEditKeysReachTheFocusedFieldAndTheItemsActOnIt) {
  // The keys are shown on the items but belong to the focused widget: the field's own key
  // handling selects, cuts and pastes, and no menu item is chosen on the way.
  EXPECT_EQ(platform::shown_accelerator("app.find"), "Ctrl+F");
  gtk_entry_set_text(GTK_ENTRY(entry), "hello");
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
  EXPECT_FALSE(press("ctrl+38"));  // A: Select All
  int start = -1, end = -1;
  gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 5));
  EXPECT_FALSE(press("ctrl+53"));  // X: Cut
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  EXPECT_FALSE(press("ctrl+55"));  // V: Paste
  // Chosen with the pointer, the item acts on the focused field.
  GtkWidget* paste = edit_item("_Paste");
  ASSERT_NE(paste, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(paste));
  // Pasting waits for the clipboard's answer.
  for (int i = 0; i < 100 && std::string(gtk_entry_get_text(GTK_ENTRY(entry))) != "hellohello"; ++i) {
    g_usleep(10000);
    pump();
  }
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "hellohello");
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
  GtkWidget* select_all = edit_item("Select _All");
  ASSERT_NE(select_all, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(select_all));
  gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 10));
  EXPECT_TRUE(chosen.empty()) << "standard items never reach the menu-event routing";
}

TEST_F(MenuGtk, SetMenuShortcutsReplacesTheAcceleratorsThatAct) {
  menu::PlatformMenuLayer layer;  // the test is the GTK thread
  shortcuts::MenuShortcuts map{
      shortcuts::MenuKeyCombo{true, false, false, false, shortcuts::MenuKey::KeyJ},
      shortcuts::MenuKeyCombo{false, false, false, false, shortcuts::MenuKey::F3},
      std::nullopt,
      shortcuts::MenuKeyCombo{true, false, true, false, shortcuts::MenuKey::KeyB},
      shortcuts::MenuKeyCombo{true, false, false, true, shortcuts::MenuKey::KeyE},
  };
  ASSERT_TRUE(menu::set_menu_shortcuts("main", map, layer).ok());
  EXPECT_EQ(platform::shown_accelerator("app.new-note"), "Ctrl+J");
  EXPECT_EQ(platform::shown_accelerator("app.find"), "F3");
  EXPECT_EQ(platform::shown_accelerator("app.settings"), std::nullopt);
  EXPECT_EQ(platform::shown_accelerator("app.toggle-sidebar"), "Ctrl+Alt+B");
  EXPECT_EQ(platform::shown_accelerator("app.export-notes"), "Shift+Ctrl+E");
  EXPECT_FALSE(press("ctrl+57")) << "the old accelerator is gone";
  EXPECT_FALSE(press("ctrl+59"));
  EXPECT_TRUE(press("ctrl+44"));  // J
  EXPECT_TRUE(press("69"));       // F3
  EXPECT_THAT(chosen, ElementsAre("app.new-note", "app.find"));

  ASSERT_TRUE(menu::set_menu_shortcuts("main", shortcuts::DEFAULT_MENU_SHORTCUTS, layer).ok());
  EXPECT_EQ(platform::shown_accelerator("app.new-note"), "Ctrl+N");
  EXPECT_EQ(platform::shown_accelerator("app.export-notes"), std::nullopt);
}

// A shortcut names a key by its position, like the page's KeyboardEvent.code: it fires
// whatever Shift makes the key type and on other layouts, and only with exactly its modifiers.
TEST_F(MenuGtk, AcceleratorsMatchTheKeyPositionUnderShiftAndOtherLayouts) {
  using shortcuts::MenuKey;
  struct Case {
    const char* name;
    const char* layout;
    MenuKey key;
    bool shift;
    bool alt;
    const char* chord;
    bool fires;
  };
  static const Case cases[] = {
      {"Shift+1 types !", "us", MenuKey::Digit1, true, false, "ctrl+shift+10", true},
      {"Shift+2 types @", "us", MenuKey::Digit2, true, false, "ctrl+shift+11", true},
      {"Shift+/ types ?", "us", MenuKey::Slash, true, false, "ctrl+shift+61", true},
      {"Shift+= types +", "us", MenuKey::Equal, true, false, "ctrl+shift+21", true},
      {"Shift+[ types {", "us", MenuKey::BracketLeft, true, false, "ctrl+shift+34", true},
      {"Shift+` types ~", "us", MenuKey::Backquote, true, false, "ctrl+shift+49", true},
      {"Alt+Shift+. types >", "us", MenuKey::Period, true, true, "ctrl+alt+shift+60", true},
      {"without its Shift", "us", MenuKey::Digit1, true, false, "ctrl+10", false},
      {"with an Alt too many", "us", MenuKey::Digit1, true, false, "ctrl+alt+shift+10", false},
      {"Shift added to a plain combo", "us", MenuKey::Minus, false, false, "ctrl+shift+20", false},
      {"plain punctuation", "us", MenuKey::Semicolon, false, false, "ctrl+47", true},
      {"AZERTY: the 1 key types &", "fr", MenuKey::Digit1, false, false, "ctrl+10", true},
      {"AZERTY: Shift on the 1 key types 1", "fr", MenuKey::Digit1, true, false, "ctrl+shift+10", true},
      {"AZERTY: the KeyA key types q", "fr", MenuKey::KeyQ, false, false, "ctrl+38", false},
      {"AZERTY: the KeyQ key types a", "fr", MenuKey::KeyQ, false, false, "ctrl+24", true},
      {"QWERTZ: Shift+7 types /", "de", MenuKey::Digit7, true, false, "ctrl+shift+16", true},
      {"QWERTZ: the Minus key types ß", "de", MenuKey::Minus, false, false, "ctrl+20", true},
  };
  menu::PlatformMenuLayer layer;
  std::string layout = "us";
  for (const auto& c : cases) {
    if (layout != c.layout) {
      use_layout(c.layout);
      layout = c.layout;
    }
    shortcuts::MenuShortcuts map{};
    map.toggle_sidebar = shortcuts::MenuKeyCombo{true, false, c.alt, c.shift, c.key};
    ASSERT_TRUE(menu::set_menu_shortcuts("main", map, layer).ok()) << c.name;
    chosen.clear();
    EXPECT_EQ(press(c.chord), c.fires) << c.name;
    if (c.fires) {
      EXPECT_THAT(chosen, ElementsAre("app.toggle-sidebar")) << c.name;
    }
  }
  use_layout("us");
  ASSERT_TRUE(menu::set_menu_shortcuts("main", shortcuts::DEFAULT_MENU_SHORTCUTS, layer).ok());
}

}  // namespace
}  // namespace notes_desktop_lib
