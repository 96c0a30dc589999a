// The window-state component on GTK windows.
#include "platform/window_persistence.h"

#include <optional>

#include "platform/log.h"
#include "platform/shell_gtk.h"
#include "platform/window_hooks.h"
#include "platform/window_state.h"

namespace notes_desktop_lib::platform {
namespace {

namespace ws = window_state;

// Each call looks the logger up by name again, so nothing is cached here.
auto logger() { return log::get("notes_desktop_lib"); }

// Shared by init, the window hook, the signal handlers and on_exit. Once init has run only current
// changes, so saved stays the baseline that each capture starts from.
struct Persistence {
  std::filesystem::path directory;
  ws::WindowStates saved;    // as read from the file
  ws::WindowStates current;  // as the windows are now (or were when they closed)
};

Persistence& persistence() {
  static Persistence* p = new Persistence();
  return *p;
}

// One per window, shared by its two signal handlers. The flags hold what the last window-state
// event reported, since record() needs them on configure events too.
struct Tracked {
  std::string label;
  bool maximized = false;
  bool fullscreen = false;
  // Where the window was before it was maximized or made full screen.
  std::int32_t prev_x = 0, prev_y = 0;
};

void record(GtkWindow* window, Tracked& t) {
  auto& p = persistence();
  ws::WindowState now;
  gint width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  now.width = static_cast<std::uint32_t>(width);
  now.height = static_cast<std::uint32_t>(height);
  now.x = x;
  now.y = y;
  now.maximized = t.maximized;
  now.fullscreen = t.fullscreen;
  now.decorated = gtk_window_get_decorated(window);
  // The return position follows the window only while neither flag is set. Suppose the last record
  // is 800 by 600 with prev 100,50, and the maximized window now measures 1920 by 1080 at 0,0: the
  // result keeps 800 by 600 and prev 100,50, with x and y at 0.
  if (!t.maximized && !t.fullscreen) {
    t.prev_x = x;
    t.prev_y = y;
  } else if (auto it = p.current.find(t.label); it != p.current.end()) {
    // A maximized window keeps the size it will return to.
    now.width = it->second.width;
    now.height = it->second.height;
  }
  now.prev_x = t.prev_x;
  now.prev_y = t.prev_y;
  // A label the file did not have starts from the defaults, so its visible field is stored as
  // true.
  auto saved = p.saved.find(t.label);
  p.current[t.label] = ws::capture(saved != p.saved.end() ? saved->second : ws::WindowState{}, now);
}

gboolean configure_cb(GtkWidget* widget, GdkEvent*, gpointer data) {
  record(GTK_WINDOW(widget), *static_cast<Tracked*>(data));
  // FALSE lets GTK's own handling of the event go on.
  return FALSE;
}

gboolean window_state_cb(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  auto& t = *static_cast<Tracked*>(data);
  // The event carries the whole new state, so both flags are replaced, and before record(), which
  // branches on them.
  t.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  t.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  record(GTK_WINDOW(widget), t);
  return FALSE;
}

void apply(const std::string& label, GtkWindow* window) {
  auto& p = persistence();
  auto* tracked = new Tracked{label};
  if (auto it = p.saved.find(label); it != p.saved.end()) {
    const ws::WindowState& s = it->second;
    if (s.width > 0 && s.height > 0) gtk_window_set_default_size(window, static_cast<gint>(s.width), static_cast<gint>(s.height));
    // A saved position replaces centring.
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    // A maximized or full-screen record goes to its prev position, the place to return to
    // afterwards.
    gtk_window_move(window, s.maximized || s.fullscreen ? s.prev_x : s.x, s.maximized || s.fullscreen ? s.prev_y : s.y);
    gtk_window_set_decorated(window, s.decorated);
    if (s.maximized) gtk_window_maximize(window);
    if (s.fullscreen) gtk_window_fullscreen(window);
    tracked->prev_x = s.prev_x;
    tracked->prev_y = s.prev_y;
    // Gives record() a normal size to keep if the first event already finds the window maximized.
    p.current[label] = s;
  }
  // The destroy notify frees tracked when this connection goes away with the window. The
  // window-state handler borrows the same pointer and must not free it.
  g_signal_connect_data(window, "configure-event", G_CALLBACK(configure_cb), tracked,
                        [](gpointer d, GClosure*) { delete static_cast<Tracked*>(d); }, GConnectFlags(0));
  g_signal_connect(window, "window-state-event", G_CALLBACK(window_state_cb), tracked);
}

}  // namespace

Component window_state_component(std::filesystem::path directory) {
  Component component;
  component.name = "window-state";
  component.init = [directory = std::move(directory)]() -> Result<void, FrameworkError> {
    auto& p = persistence();
    p.directory = directory;
    if (auto read = ws::read(directory); read) {
      p.saved = std::move(*read);
    } else {
      // Start-up goes on with saved empty; directory is already set, so on_exit can still write.
      logger()->warn("could not read the window state, starting without it: {}", read.error());
    }
    add_window_created_hook(apply);
    return Ok{};
  };
  component.on_exit = [] {
    auto& p = persistence();
    // Windows that never opened this run keep what the file had.
    ws::WindowStates out = p.saved;
    // For a label in both maps, this run's record replaces the one from the file.
    for (const auto& [label, state] : p.current) out[label] = state;
    if (out.empty()) return;
    if (auto written = ws::write(p.directory, out); !written) {
      logger()->warn("could not save the window state: {}", written.error());
    }
  };
  return component;
}

}  // namespace notes_desktop_lib::platform
