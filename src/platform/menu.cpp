#include "platform/menu.h"

#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <cassert>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/menu_gtk.h"
#include "platform/menu_probe.h"
#include "platform/startup_probe.h"

namespace notes_desktop_lib::platform {
namespace {

struct KeyName {
  std::string_view name;
  guint keyval;     // what the menu shows (the key's US label)
  guint16 keycode;  // where the key is: the hardware key code, the key's evdev number + 8
};

// The 59 key names a menu accelerator may end with, with their keys and positions. A name is
// a physical key, like the page's KeyboardEvent.code: Shift or another layout changes what
// the key types ("!" for Shift+1, "q" on the KeyA key of AZERTY), never where it is.
const std::array<KeyName, 59>& key_names() {
  static const std::array<KeyName, 59> keys = [] {
    // evdev numbers of KeyA..KeyZ, Digit0..Digit9, the eleven punctuation keys and F1..F12.
    static const guint16 letter_codes[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    static const guint16 digit_codes[] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static const guint16 fkey_codes[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
    constexpr guint16 kEvdevOffset = 8;
    std::array<KeyName, 59> k{};
    static const char* letters[] = {"KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
                                    "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
                                    "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
    static const char* digits[] = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                   "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
    static const char* fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    std::size_t i = 0;
    for (int n = 0; n < 26; ++n) k[i++] = {letters[n], static_cast<guint>(GDK_KEY_a + n), letter_codes[n]};
    for (int n = 0; n < 10; ++n) k[i++] = {digits[n], static_cast<guint>(GDK_KEY_0 + n), digit_codes[n]};
    const KeyName punctuation[] = {{"Comma", GDK_KEY_comma, 51},          {"Period", GDK_KEY_period, 52},
                                   {"Slash", GDK_KEY_slash, 53},          {"Semicolon", GDK_KEY_semicolon, 39},
                                   {"Quote", GDK_KEY_apostrophe, 40},     {"BracketLeft", GDK_KEY_bracketleft, 26},
                                   {"BracketRight", GDK_KEY_bracketright, 27}, {"Backslash", GDK_KEY_backslash, 43},
                                   {"Minus", GDK_KEY_minus, 12},          {"Equal", GDK_KEY_equal, 13},
                                   {"Backquote", GDK_KEY_grave, 41}};
    for (const auto& p : punctuation) k[i++] = p;
    for (int n = 0; n < 12; ++n) k[i++] = {fkeys[n], static_cast<guint>(GDK_KEY_F1 + n), fkey_codes[n]};
    for (auto& key : k) key.keycode = static_cast<guint16>(key.keycode + kEvdevOffset);
    return k;
  }();
  return keys;
}

struct Accel {
  guint key = 0;       // shown
  guint16 keycode = 0;  // matched
  GdkModifierType mods = GdkModifierType(0);
};

std::optional<Accel> parse_accelerator(std::string_view text) {
  Accel accel;
  while (true) {
    auto plus = text.find('+');
    auto token = text.substr(0, plus);
    if (plus == std::string_view::npos) {
      for (const auto& k : key_names())
        if (k.name == token) {
          accel.key = k.keyval;
          accel.keycode = k.keycode;
          return accel;
        }
      return std::nullopt;
    }
    // "CmdOrCtrl" is the primary command modifier: Control on Linux.
    if (token == "CmdOrCtrl" || token == "Ctrl")
      accel.mods = GdkModifierType(accel.mods | GDK_CONTROL_MASK);
    else if (token == "Alt")
      accel.mods = GdkModifierType(accel.mods | GDK_MOD1_MASK);
    else if (token == "Shift")
      accel.mods = GdkModifierType(accel.mods | GDK_SHIFT_MASK);
    else
      return std::nullopt;
    text.remove_prefix(plus + 1);
  }
}

// "&File" → "_File": GTK marks mnemonics with an underscore.
std::string gtk_mnemonic(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&' && i + 1 < label.size() && label[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

struct ItemState {
  GtkWidget* widget = nullptr;
  std::optional<Accel> accel;
};

struct MenuState {
  std::vector<Submenu> tree;
  GtkWidget* menu_bar = nullptr;
  std::map<std::string, ItemState, std::less<>> items;
  std::function<void(const std::string&)> on_event;
  std::vector<GtkWindow*> pending_windows;
};

MenuState& state() {
  static MenuState* s = new MenuState();  // lives as long as the application
  return *s;
}
std::atomic<bool> installed{false};

void assert_main_thread() { assert(g_main_context_is_owner(g_main_context_default())); }

void item_activated_cb(GtkMenuItem*, gpointer data) {
  try {
    const auto* id = static_cast<const std::string*>(data);
    if (state().on_event) state().on_event(*id);
  } catch (const std::exception& e) {
    log::get("notes_desktop_lib::menu")->error("menu event handler failed: {}", e.what());
  } catch (...) {
    log::get("notes_desktop_lib::menu")->error("menu event handler failed");
  }
}

void delete_id(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

void standard_activated_cb(GtkMenuItem* item, gpointer data) {
  auto role = static_cast<StandardRole>(GPOINTER_TO_INT(data));
  (void)item;
  // The item's own toplevel is the popup menu's window: act on the window holding the bar.
  GtkWidget* top = state().menu_bar ? gtk_widget_get_toplevel(state().menu_bar) : nullptr;
  if (!top || !GTK_IS_WINDOW(top)) return;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
  if (focus && WEBKIT_IS_WEB_VIEW(focus)) {
    const char* command = role == StandardRole::Cut     ? WEBKIT_EDITING_COMMAND_CUT
                          : role == StandardRole::Copy  ? WEBKIT_EDITING_COMMAND_COPY
                          : role == StandardRole::Paste ? WEBKIT_EDITING_COMMAND_PASTE
                                                        : WEBKIT_EDITING_COMMAND_SELECT_ALL;
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
  } else if (focus && GTK_IS_EDITABLE(focus)) {
    auto* e = GTK_EDITABLE(focus);
    switch (role) {
      case StandardRole::Cut: gtk_editable_cut_clipboard(e); break;
      case StandardRole::Copy: gtk_editable_copy_clipboard(e); break;
      case StandardRole::Paste: gtk_editable_paste_clipboard(e); break;
      default: gtk_editable_select_region(e, 0, -1); break;
    }
  }
}

// The accelerator as the item shows it; none clears it. Only shown: GTK's own accelerators
// match what a key types (Shift+1 types "!", so Ctrl+Shift+1 would never fire) and run before
// the page sees the key. The window's key handler below matches by key position instead.
void show_accel(GtkWidget* item, const std::optional<Accel>& a) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (label && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), a ? a->key : 0, a ? a->mods : GdkModifierType(0));
  }
}

// The modifiers an accelerator is compared with: Caps Lock, Num Lock and the like never count.
GdkModifierType accel_mods(guint state) {
  return GdkModifierType(state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                                  GDK_HYPER_MASK | GDK_META_MASK));
}

// An accelerator chosen while the page still has keys to handle waits for them: the web view
// hands the page its keys one at a time, while a menu action reaches the page at once, so keys
// typed before Ctrl+N would otherwise land in the note it makes. A marker key sent behind them
// comes back unhandled once the page has had every earlier key; its item is chosen then. A
// page that keeps the marker, or a page that does not answer, only delays the item.
constexpr guint kMarkerKeyval = GDK_KEY_VoidSymbol;
constexpr guint kMarkerWaitMs = 1500;

struct PendingChoice {
  guint32 seq;
  GtkWidget* item;
};

struct PendingChoices {
  std::vector<PendingChoice> queue;
  guint32 next_seq = 1;
};

PendingChoices& pending_choices() {
  static PendingChoices* p = new PendingChoices();  // lives as long as the application
  return *p;
}

// Chooses every waiting item up to and including `seq`, in the order they were pressed.
void choose_through(guint32 seq) {
  auto& p = pending_choices();
  while (!p.queue.empty() && p.queue.front().seq <= seq) {
    GtkWidget* item = p.queue.front().item;
    p.queue.erase(p.queue.begin());
    if (gtk_widget_is_sensitive(item)) gtk_menu_item_activate(GTK_MENU_ITEM(item));
  }
}

gboolean marker_late_cb(gpointer data) {
  choose_through(GPOINTER_TO_UINT(data));
  return G_SOURCE_REMOVE;
}

// Sends the marker into the web view's key queue, behind the keys already there.
bool send_marker(GtkWidget* view, GdkEventKey* after, guint32 seq) {
  GdkWindow* target = gtk_widget_get_window(view);
  if (!target) return false;
  GdkEvent* marker = gdk_event_new(GDK_KEY_PRESS);
  marker->key.window = GDK_WINDOW(g_object_ref(target));
  marker->key.send_event = TRUE;
  marker->key.time = seq;
  marker->key.state = 0;
  marker->key.keyval = kMarkerKeyval;
  marker->key.length = 0;
  marker->key.string = g_strdup("");
  marker->key.hardware_keycode = 0;
  marker->key.group = after->group;
  if (GdkDevice* device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(after))) gdk_event_set_device(marker, device);
  if (GdkDevice* source = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(after))) gdk_event_set_source_device(marker, source);
  gtk_widget_event(view, marker);
  gdk_event_free(marker);
  return true;
}

// Runs before the window's own key handling: a key that is one of the application's
// accelerators chooses its item; every other key, the standard Edit keys included, goes on to
// the focused widget (the page gets Ctrl+X/C/V/A/Z first, as in a browser).
gboolean key_press_cb(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval == kMarkerKeyval && event->send_event && event->hardware_keycode == 0) {
    // A marker the page did not keep: every key before it has been handled.
    choose_through(event->time);
    return TRUE;
  }
  const GdkModifierType mods = accel_mods(event->state);
  for (auto& [id, item] : state().items) {
    if (!item.accel || item.accel->keycode != event->hardware_keycode || item.accel->mods != mods) continue;
    if (!gtk_widget_is_sensitive(item.widget)) return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    auto& p = pending_choices();
    const guint32 seq = p.next_seq++;
    p.queue.push_back({seq, item.widget});
    if (!focus || !WEBKIT_IS_WEB_VIEW(focus) || !send_marker(focus, event, seq)) {
      choose_through(seq);
      return TRUE;
    }
    g_timeout_add(kMarkerWaitMs, marker_late_cb, GUINT_TO_POINTER(seq));
    return TRUE;
  }
  return FALSE;
}

Result<GtkWidget*, FrameworkError> build_entry(const MenuEntry& entry);

Result<GtkWidget*, FrameworkError> build_submenu(const Submenu& sub) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(sub.label).c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  for (const auto& child : sub.items) {
    auto w = build_entry(child);
    if (!w) {
      gtk_widget_destroy(item);
      return w;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), *w);
  }
  return item;
}

Result<GtkWidget*, FrameworkError> build_entry(const MenuEntry& entry) {
  if (const auto* o = std::get_if<OrdinaryItem>(&entry)) {
    std::optional<Accel> accel;
    if (o->accelerator) {
      accel = parse_accelerator(*o->accelerator);
      if (!accel) return Err(FrameworkError{fmt::format("Menu(\"invalid accelerator {}\")", *o->accelerator)});
    }
    if (state().items.count(o->id)) return Err(FrameworkError{fmt::format("Menu(\"duplicate item id {}\")", o->id)});
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(o->label).c_str());
    gtk_widget_set_sensitive(item, o->enabled);
    g_signal_connect_data(item, "activate", G_CALLBACK(item_activated_cb), new std::string(o->id), delete_id,
                          GConnectFlags(0));
    show_accel(item, accel);
    state().items[o->id] = ItemState{item, accel};
    return item;
  }
  if (const auto* s = std::get_if<StandardItem>(&entry)) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(standard_label(s->role)).c_str());
    gtk_widget_set_sensitive(item, standard_enabled(s->role));
    if (standard_enabled(s->role)) {
      g_signal_connect(item, "activate", G_CALLBACK(standard_activated_cb), GINT_TO_POINTER(static_cast<int>(s->role)));
      // Shown, never bound: the key belongs to the focused page or field.
      if (auto text = standard_accelerator(s->role)) show_accel(item, parse_accelerator(*text));
    }
    return item;
  }
  if (std::holds_alternative<Separator>(entry)) return gtk_separator_menu_item_new();
  return build_submenu(std::get<Submenu>(entry));
}

bool set_in_tree(std::vector<MenuEntry>& entries, std::string_view id, const std::optional<std::string>& accel) {
  for (auto& e : entries) {
    if (auto* o = std::get_if<OrdinaryItem>(&e); o && o->id == id) {
      o->accelerator = accel;
      return true;
    }
    if (auto* s = std::get_if<Submenu>(&e); s && set_in_tree(s->items, id, accel)) return true;
  }
  return false;
}

}  // namespace

std::string_view standard_label(StandardRole role) {
  switch (role) {
    case StandardRole::Undo: return "Undo";
    case StandardRole::Redo: return "Redo";
    case StandardRole::Cut: return "Cu&t";
    case StandardRole::Copy: return "&Copy";
    case StandardRole::Paste: return "&Paste";
    case StandardRole::SelectAll: return "Select &All";
    case StandardRole::Quit: return "&Quit";
  }
  return "";
}

std::optional<std::string_view> standard_accelerator(StandardRole role) {
  switch (role) {
    case StandardRole::Cut: return "Ctrl+KeyX";
    case StandardRole::Copy: return "Ctrl+KeyC";
    case StandardRole::Paste: return "Ctrl+KeyV";
    case StandardRole::SelectAll: return "Ctrl+KeyA";
    default: return std::nullopt;
  }
}

bool standard_enabled(StandardRole role) { return standard_accelerator(role).has_value(); }

bool is_valid_accelerator(std::string_view accelerator) { return parse_accelerator(accelerator).has_value(); }

Result<void, FrameworkError> install_app_menu(std::vector<Submenu> menu_bar,
                                              std::function<void(const std::string& id)> on_event) {
  assert_main_thread();
  auto& s = state();
  if (s.menu_bar) return Err(FrameworkError{"Menu(\"the application menu is already installed\")"});
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& sub : menu_bar) {
    auto item = build_entry(sub);
    if (!item) {
      gtk_widget_destroy(bar);
      s.items.clear();
      return Err(item.error());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), *item);
  }
  s.menu_bar = GTK_WIDGET(g_object_ref_sink(bar));
  s.tree = std::move(menu_bar);
  s.on_event = std::move(on_event);
  installed = true;
  for (auto* w : std::exchange(s.pending_windows, {})) attach_app_menu(w);
  install_menu_probe();
  install_startup_probe();
  return Ok{};
}

bool has_app_menu() { return installed.load(); }

std::vector<Submenu> app_menu_items() {
  assert_main_thread();
  return state().tree;
}

Result<void, FrameworkError> set_menu_item_accelerator(std::string_view id, std::optional<std::string_view> accelerator) {
  assert_main_thread();
  auto& s = state();
  auto it = s.items.find(id);
  if (it == s.items.end()) return Err(FrameworkError{fmt::format("Menu(\"no menu item {}\")", id)});
  std::optional<Accel> accel;
  if (accelerator) {
    accel = parse_accelerator(*accelerator);
    if (!accel) return Err(FrameworkError{fmt::format("Menu(\"invalid accelerator {}\")", *accelerator)});
  }
  show_accel(it->second.widget, accel);
  it->second.accel = accel;
  std::optional<std::string> text;
  if (accelerator) text = std::string(*accelerator);
  for (auto& sub : s.tree) set_in_tree(sub.items, id, text);
  return Ok{};
}

std::optional<std::string> shown_accelerator(std::string_view id) {
  assert_main_thread();
  auto it = state().items.find(id);
  if (it == state().items.end()) return std::nullopt;
  // Read back what the item's GTK label shows, not our own record of it.
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(it->second.widget));
  if (!label || !GTK_IS_ACCEL_LABEL(label)) return std::nullopt;
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
  if (key == 0) return std::nullopt;
  char* text = gtk_accelerator_get_label(key, mods);
  std::optional<std::string> out = text ? text : "";
  g_free(text);
  return out;
}

bool activate_menu_item(std::string_view id) {
  assert_main_thread();
  auto it = state().items.find(id);
  if (it == state().items.end() || !gtk_widget_is_sensitive(it->second.widget)) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(it->second.widget));
  return true;
}

void attach_app_menu(GtkWindow* window) {
  assert_main_thread();
  auto& s = state();
  if (!s.menu_bar) {
    s.pending_windows.push_back(window);
    return;
  }
  if (gtk_widget_get_parent(s.menu_bar)) return;  // one menu bar: it lives in the first window given
  g_signal_connect(window, "key-press-event", G_CALLBACK(key_press_cb), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(window))) {
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_box_pack_start(GTK_BOX(box), s.menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
    g_object_unref(content);
  } else {
    gtk_box_pack_start(GTK_BOX(box), s.menu_bar, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(s.menu_bar);
  gtk_widget_show(box);
  gtk_container_add(GTK_CONTAINER(window), box);
}

}  // namespace notes_desktop_lib::platform
