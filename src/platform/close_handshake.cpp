// A close request runs the page's close handlers before the window goes.
#include "platform/close_handshake.h"

#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/main_thread.h"

namespace notes_desktop_lib::platform {
namespace {

constexpr const char* kStateKey = "orvu-close-handshake";

auto logger() { return log::get("notes_desktop_lib"); }

// Shared by the window and every callback still pending: the window side clears `window`
// when it is destroyed, so a late answer or timeout finds nothing to do.
struct CloseState {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::chrono::milliseconds limit{};
  bool closing = false;
  guint timeout_id = 0;
  GCancellable* cancellable = g_cancellable_new();
  ~CloseState() { g_object_unref(cancellable); }
};

using StateRef = std::shared_ptr<CloseState>;

StateRef* state_of(GtkWindow* window) { return static_cast<StateRef*>(g_object_get_data(G_OBJECT(window), kStateKey)); }

void finish(const StateRef& state) {
  if (!state->window) return;
  if (state->timeout_id != 0) {
    g_source_remove(state->timeout_id);
    state->timeout_id = 0;
  }
  gtk_widget_destroy(GTK_WIDGET(state->window));
}

void answered_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StateRef> state(static_cast<StateRef*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    // A page that threw, or a web process that is gone, still lets the window close.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      logger()->warn("the page's close handlers failed: {}", error->message);
    }
    g_error_free(error);
  }
  finish(*state);
}

gboolean timeout_cb(gpointer data) {
  const StateRef& state = *static_cast<StateRef*>(data);
  state->timeout_id = 0;
  if (state->window) {
    logger()->warn("the page did not finish its close handlers within {} ms; closing the window", state->limit.count());
  }
  finish(state);
  return G_SOURCE_REMOVE;
}

void start(const StateRef& state) {
  assert_main_thread("request_window_close");
  if (!state->window || state->closing) return;
  state->closing = true;
  state->timeout_id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(state->limit.count()), timeout_cb,
                                         new StateRef(state), [](gpointer p) { delete static_cast<StateRef*>(p); });
  // A page without the bridge (an error page, another document) has nothing to run.
  const std::string body = std::string("const close = window.") + kCloseRequestedFunction +
                           ";\nif (typeof close === \"function\") await close();\nreturn null;";
  webkit_web_view_call_async_javascript_function(state->view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 state->cancellable, answered_cb, new StateRef(state));
}

gboolean delete_event_cb(GtkWidget* widget, GdkEvent*, gpointer) {
  StateRef* state = state_of(GTK_WINDOW(widget));
  if (!state) return FALSE;
  start(*state);
  return TRUE;  // the hand-shake destroys the window when it is done
}

void view_close_cb(WebKitWebView*, gpointer data) { start(*static_cast<StateRef*>(data)); }

void destroy_cb(GtkWidget*, gpointer data) {
  const StateRef& state = *static_cast<StateRef*>(data);
  state->window = nullptr;
  if (state->timeout_id != 0) {
    g_source_remove(state->timeout_id);
    state->timeout_id = 0;
  }
  // An answer still pending when the window went some other way finds nothing to do.
  g_cancellable_cancel(state->cancellable);
}

void free_state(gpointer data, GClosure*) { delete static_cast<StateRef*>(data); }

}  // namespace

void install_close_handshake(GtkWindow* window, WebKitWebView* view, std::chrono::milliseconds limit) {
  assert_main_thread("install_close_handshake");
  auto state = std::make_shared<CloseState>();
  state->window = window;
  state->view = view;
  state->limit = limit;
  g_object_set_data_full(G_OBJECT(window), kStateKey, new StateRef(state), [](gpointer p) { delete static_cast<StateRef*>(p); });
  g_signal_connect(window, "delete-event", G_CALLBACK(delete_event_cb), nullptr);
  g_signal_connect_data(window, "destroy", G_CALLBACK(destroy_cb), new StateRef(state), free_state, GConnectFlags(0));
  g_signal_connect_data(view, "close", G_CALLBACK(view_close_cb), new StateRef(state), free_state, GConnectFlags(0));
}

void request_window_close(GtkWindow* window) {
  assert_main_thread("request_window_close");
  if (StateRef* state = state_of(window)) {
    start(*state);
  } else {
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

}  // namespace notes_desktop_lib::platform
