// Windows and their web views.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/app.h"
#include "platform/close_handshake.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/menu_gtk.h"
#include "platform/policy_probe.h"
#include "platform/shell_gtk.h"
#include "platform/window_hooks.h"
#include "platform/windows.h"

namespace notes_desktop_lib::platform {
namespace {

auto logger() { return log::get("notes_desktop_lib"); }

// How long the loop runs on after the last window has gone.
constexpr guint kStorageSettleMs = 1000;

struct Registry {
  std::vector<std::unique_ptr<ShellWindow>> windows;
  std::function<void(const std::string&, WindowEvent)> on_event;
  WebKitWebView* automation_view = nullptr;
  std::vector<WindowCreatedHook> created_hooks;
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

FrameworkError not_found(std::string_view label) {
  return FrameworkError{"WindowNotFound(\"" + std::string(label) + "\")"};
}

void notify(const std::string& label, WindowEvent event) {
  auto handler = registry().on_event;
  if (!handler) return;
  try {
    handler(label, event);
  } catch (const std::exception& e) {
    logger()->error("window event handler failed: {}", e.what());
  } catch (...) {
    logger()->error("window event handler failed");
  }
}

// Only our own pages may load in a window; other addresses, and every request for a new
// window, are refused (the page opens links through the shell's URL opener).
gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && is_page_uri(uri)) return FALSE;
  logger()->warn("refused navigation away from the application");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// In a development build the page comes from a server that may not be running: say so in
// the log and show the window with the engine's error page instead of leaving it hidden.
gboolean load_failed_cb(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  logger()->error("could not load {}: {}; is the development server running (npm run dev in web/)?",
                  uri ? uri : "", error ? error->message : "unknown error");
  auto* window = static_cast<ShellWindow*>(data);
  if (window->window) gtk_widget_show(GTK_WIDGET(window->window));
  return FALSE;  // the engine shows its error page
}

// A new document starts with no listeners and no uploads: the old page's are gone with it.
void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static_cast<ShellWindow*>(data)->listeners.clear();
  static_cast<ShellWindow*>(data)->uploads.clear();
}

gboolean focus_in_cb(GtkWidget*, GdkEvent*, gpointer data) {
  notify(static_cast<ShellWindow*>(data)->label, WindowEvent::Focused);
  return FALSE;
}

void destroy_cb(GtkWidget*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  const std::string label = window->label;
  auto& r = registry();
  if (r.automation_view == window->web_view) r.automation_view = nullptr;
  window->window = nullptr;
  window->web_view = nullptr;
  // Forget the window after this signal's emission: handlers above still hold `data`.
  post_to_main([label] {
    auto& windows = registry().windows;
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&](const auto& w) { return w->label == label && !w->window; }),
                  windows.end());
  });
  notify(label, WindowEvent::Destroyed);
  bool any_left = false;
  for (const auto& w : r.windows) any_left = any_left || w->window;
  if (any_left) return;
  // The web engine's storage process commits local storage a moment after a write and is
  // killed with this process: what a page saved while its window closed would be lost if
  // the loop ended at once. The windows are gone already; nobody waits on screen.
  g_timeout_add(kStorageSettleMs, [](gpointer) -> gboolean {
    quit_app();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The bridge secret comes from the kernel's generator: a frame must not be able to predict it.
std::string random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      std::abort();  // no secret, no bridge
    }
  }
  std::string token;
  for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

}  // namespace

void add_window_created_hook(WindowCreatedHook hook) { registry().created_hooks.push_back(std::move(hook)); }

ShellWindow* find_shell_window(std::string_view label) {
  for (const auto& w : registry().windows) {
    if (w->window && w->label == label) return w.get();
  }
  return nullptr;
}

std::vector<ShellWindow*> shell_windows() {
  std::vector<ShellWindow*> out;
  for (const auto& w : registry().windows) {
    if (w->window) out.push_back(w.get());
  }
  return out;
}

WebKitWebView* automation_web_view() { return registry().automation_view; }

bool request_close_all_windows() {
  assert_main_thread("request_close_all_windows");
  const auto windows = shell_windows();
  for (ShellWindow* w : windows) request_window_close(w->window);
  return !windows.empty();
}

Result<void, FrameworkError> create_window(const WindowConfig& config) {
  assert_main_thread("create_window");
  if (find_shell_window(config.label)) {
    return Err(FrameworkError{"WindowLabelAlreadyExists(\"" + config.label + "\")"});
  }
  auto owned = std::make_unique<ShellWindow>();
  ShellWindow* w = owned.get();
  w->label = config.label;
  w->bridge_token = random_token();
  w->content = webkit_user_content_manager_new();
  install_bridge(*w);
  install_policy_probe(*w);

  // In an automation run every window is visible to the driver (it can switch to the
  // Settings window); the main window is the one it starts on. The property can only be set
  // at construction.
  const bool automated = automation_enabled();
  w->web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(),
                                             "user-content-manager", w->content, "is-controlled-by-automation",
                                             automated ? TRUE : FALSE, nullptr));
  g_object_unref(w->content);  // the view holds it
  if (automated && config.label == "main" && !registry().automation_view) registry().automation_view = w->web_view;

  WebKitSettings* settings = webkit_web_view_get_settings(w->web_view);
  webkit_settings_set_enable_developer_extras(settings, automated ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Composited layers (the panes' scrollers, the tool group's blur) each keep tiles and GL
  // textures in the web process: with 10,000 notes that was about 150 MiB of a 360 MiB web
  // process, for a page that draws just as well painted in one pass. Backdrop blurs are drawn
  // only in composited layers: the tool group's (nothing but the flat toolbar behind it) and the
  // compact layout's formatting bar (translucent over the text) show without it.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(w->web_view, "decide-policy", G_CALLBACK(decide_policy_cb), w);
  g_signal_connect(w->web_view, "create", G_CALLBACK(create_cb), w);
  g_signal_connect(w->web_view, "load-changed", G_CALLBACK(load_changed_cb), w);
  if (dev_server()) g_signal_connect(w->web_view, "load-failed", G_CALLBACK(load_failed_cb), w);

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_set_data_full(G_OBJECT(w->window), kWindowLabelKey, g_strdup(config.label.c_str()), g_free);
  gtk_window_set_default_size(w->window, config.width > 0 ? config.width : 800, config.height > 0 ? config.height : 600);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(w->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(w->window, config.decorations);
  gtk_window_set_resizable(w->window, config.resizable);
  gtk_window_set_deletable(w->window, config.closable);
  gtk_window_set_focus_on_map(w->window, config.focus);
  if (const Image& icon = app_context().default_icon; icon.width > 0 && !icon.rgba.empty()) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(w->window, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->web_view));
  gtk_widget_show(GTK_WIDGET(w->web_view));
  g_signal_connect(w->window, "destroy", G_CALLBACK(destroy_cb), w);
  // The window manager's close, window.close() and the automation session ending all ask
  // the page first, so it can save what it holds.
  install_close_handshake(w->window, w->web_view);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(focus_in_cb), w);
  registry().windows.push_back(std::move(owned));

  // The application menu bar lives in the main window.
  if (config.label == "main") attach_app_menu(w->window);
  for (const auto& hook : registry().created_hooks) hook(config.label, w->window);

  webkit_web_view_load_uri(w->web_view, page_url(config.url).c_str());
  if (config.visible) gtk_widget_show(GTK_WIDGET(w->window));
  return Ok{};
}

bool window_exists(std::string_view label) {
  assert_main_thread("window_exists");
  return find_shell_window(label) != nullptr;
}

std::vector<std::string> window_labels() {
  assert_main_thread("window_labels");
  std::vector<std::string> labels;
  for (auto* w : shell_windows()) labels.push_back(w->label);
  return labels;
}

#define ORVU_WITH_WINDOW(name, label)          \
  assert_main_thread(name);                    \
  ShellWindow* w = find_shell_window(label);   \
  if (!w) return Err(not_found(label));

Result<void, FrameworkError> show_window(std::string_view label) {
  ORVU_WITH_WINDOW("show_window", label);
  gtk_widget_show(GTK_WIDGET(w->window));
  return Ok{};
}

Result<void, FrameworkError> unminimize_window(std::string_view label) {
  ORVU_WITH_WINDOW("unminimize_window", label);
  gtk_window_deiconify(w->window);
  return Ok{};
}

Result<void, FrameworkError> focus_window(std::string_view label) {
  ORVU_WITH_WINDOW("focus_window", label);
  gtk_window_present(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->web_view));
  return Ok{};
}

Result<void, FrameworkError> set_window_title(std::string_view label, std::string_view title) {
  ORVU_WITH_WINDOW("set_window_title", label);
  gtk_window_set_title(w->window, std::string(title).c_str());
  return Ok{};
}

Result<void, FrameworkError> close_window(std::string_view label) {
  ORVU_WITH_WINDOW("close_window", label);
  gtk_window_close(w->window);
  return Ok{};
}

Result<bool, FrameworkError> is_window_visible(std::string_view label) {
  ORVU_WITH_WINDOW("is_window_visible", label);
  return gtk_widget_get_visible(GTK_WIDGET(w->window)) ? true : false;
}

Result<void, FrameworkError> toggle_maximize_window(std::string_view label) {
  ORVU_WITH_WINDOW("toggle_maximize_window", label);
  if (gtk_window_is_maximized(w->window)) {
    gtk_window_unmaximize(w->window);
  } else {
    gtk_window_maximize(w->window);
  }
  return Ok{};
}

Result<void, FrameworkError> start_window_drag(std::string_view label) {
  ORVU_WITH_WINDOW("start_window_drag", label);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Err(FrameworkError{"Gtk(\"no pointer to drag with\")"});
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w->window, 1, x, y, GDK_CURRENT_TIME);
  return Ok{};
}

#undef ORVU_WITH_WINDOW

void on_window_event(std::function<void(const std::string& label, WindowEvent event)> handler) {
  registry().on_event = std::move(handler);
}

}  // namespace notes_desktop_lib::platform
