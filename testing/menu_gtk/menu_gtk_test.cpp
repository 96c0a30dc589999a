// The application menu as GTK builds it, in a window with a text field standing in for the
// web view.
#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "menu/app_menu.h"
#include "menu/menu_shortcuts_command.h"
#include "platform/menu.h"
#include "platform/menu_gtk.h"
#include "shortcuts/menu_shortcuts.h"

namespace notes_desktop_lib {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> chosen;
GtkWidget* window = nullptr;
GtkWidget* entry = nullptr;

void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool press(guint key, GdkModifierType mods) {
  bool handled = gtk_accel_groups_activate(G_OBJECT(window), key, mods);
  pump();
  return handled;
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
  EXPECT_TRUE(press(GDK_KEY_n, GDK_CONTROL_MASK));
  EXPECT_TRUE(press(GDK_KEY_comma, GDK_CONTROL_MASK));
  EXPECT_THAT(chosen, ElementsAre("app.new-note", "app.settings"));
  EXPECT_TRUE(platform::activate_menu_item("app.check-for-updates"));
  EXPECT_EQ(chosen.back(), "app.check-for-updates");
}

TEST_F(MenuGtk, StandardEditItemsWorkOnTheFocusedField) {
  gtk_entry_set_text(GTK_ENTRY(entry), "hello");
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
  EXPECT_TRUE(press(GDK_KEY_a, GDK_CONTROL_MASK));  // Select All
  int start = -1, end = -1;
  gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 5));
  EXPECT_TRUE(press(GDK_KEY_x, GDK_CONTROL_MASK));  // Cut
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  EXPECT_TRUE(press(GDK_KEY_v, GDK_CONTROL_MASK));  // Paste
  EXPECT_TRUE(press(GDK_KEY_v, GDK_CONTROL_MASK));
  // Pasting waits for the clipboard's answer.
  for (int i = 0; i < 100 && std::string(gtk_entry_get_text(GTK_ENTRY(entry))) != "hellohello"; ++i) {
    g_usleep(10000);
    pump();
  }
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "hellohello");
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
  EXPECT_FALSE(press(GDK_KEY_n, GDK_CONTROL_MASK)) << "the old accelerator is gone";
  EXPECT_FALSE(press(GDK_KEY_comma, GDK_CONTROL_MASK));
  EXPECT_TRUE(press(GDK_KEY_j, GDK_CONTROL_MASK));
  EXPECT_TRUE(press(GDK_KEY_F3, GdkModifierType(0)));
  EXPECT_THAT(chosen, ElementsAre("app.new-note", "app.find"));

  ASSERT_TRUE(menu::set_menu_shortcuts("main", shortcuts::DEFAULT_MENU_SHORTCUTS, layer).ok());
  EXPECT_EQ(platform::shown_accelerator("app.new-note"), "Ctrl+N");
  EXPECT_EQ(platform::shown_accelerator("app.export-notes"), std::nullopt);
}

}  // namespace
}  // namespace notes_desktop_lib
