// A close request of a window (gtk_window_close, as the window manager's close button) runs
// the page's close handlers before the window is destroyed, and never waits past the limit.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/close_handshake.h"

namespace notes_desktop_lib::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A window with a web view whose page reports through the "test" message handler.
struct Window {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;
  bool destroyed = false;
  std::vector<std::string> messages;
  // What the page had reported when the window was destroyed.
  std::vector<std::string> at_destroy;

  // Runs on each post() of the page. The string from jsc_value_to_string belongs to the caller, so
  // it is copied into messages and then freed.
  static void message_cb(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    static_cast<Window*>(data)->messages.emplace_back(text ? text : "");
    g_free(text);
  }
  static void load_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Window*>(data)->loaded = true;
  }
  // Takes a snapshot of the messages, so a report delivered after the destruction cannot pass for
  // one that came in time. The flag also keeps the destructor from destroying the window a second
  // time.
  static void destroy_cb(GtkWidget*, gpointer data) {
    auto* self = static_cast<Window*>(data);
    self->destroyed = true;
    self->at_destroy = self->messages;
  }

  // The callbacks hold this as a plain pointer, so a Window must stay at its address while its
  // widgets live. The tests keep it as a local variable for that reason.
  Window(const std::string& script, milliseconds limit) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no message can arrive without a
    // listener.
    g_signal_connect(content, "script-message-received::test", G_CALLBACK(message_cb), this);
    webkit_user_content_manager_register_script_message_handler(content, "test");
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    // The web view holds its own reference to the content manager, so the one from the constructor
    // call is given up.
    g_object_unref(content);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(destroy_cb), this);
    install_close_handshake(GTK_WINDOW(window), view, limit);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_cb), this);
    gtk_widget_show_all(window);
    // post is defined ahead of the test's script so that the script can use it. "ready" is sent
    // after that script has run, so its arrival shows that the close handler, if there is one, is
    // in place.
    const std::string page = "<!doctype html><script>const post = (m) => webkit.messageHandlers.test.postMessage(m);\n" +
                             script + "\npost('ready');</script>";
    webkit_web_view_load_html(view, page.c_str(), "http://localhost/");
    // The load event and the first message come by separate routes and in no order the tests rely
    // on, hence the wait for both.
    EXPECT_TRUE(pump_until([this] { return loaded && !messages.empty(); })) << "the page did not load";
  }
  ~Window() {
    if (!destroyed) gtk_widget_destroy(window);
  }

  // Runs the loop until `done` or a generous deadline; answers whether `done` came.
  template <typename F>
  static bool pump_until(F done, milliseconds deadline = milliseconds(30000)) {
    const auto end = steady_clock::now() + deadline;
    // The loop below blocks until something happens. This timer wakes it about every 20 ms so that
    // done and the deadline are looked at even when GTK is idle.
    guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    // Asked once more, because the condition may have come true in the very iteration that passed
    // the deadline.
    return done();
  }
};

class CloseHandshake : public ::testing::Test {
 protected:
  // nullptr means the default main context. The test's thread owns it until TearDown, which must
  // release it once for this acquire.
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(nullptr)); }
  void TearDown() override { g_main_context_release(nullptr); }
};

TEST_F(CloseHandshake, WaitsForTheHandlersToSettle) {
  // A limit far above the handlers' time: the window goes because they settled.
  Window w(R"(window.__ORVU_CLOSE_REQUESTED__ = () => new Promise((resolve) => {
      post("asked");
      setTimeout(() => { post("saved"); resolve(null); }, 200);
    });)",
           milliseconds(60000));
  const auto asked = steady_clock::now();
  gtk_window_close(GTK_WINDOW(w.window));
  // A second request while closing changes nothing.
  ASSERT_TRUE(Window::pump_until([&] { return w.messages.size() >= 2; }));
  // Two messages are "ready" and "asked", so the handler is running but its 200 ms timer still
  // holds the promise open. The window has to be there at this point.
  EXPECT_FALSE(w.destroyed);
  gtk_window_close(GTK_WINDOW(w.window));
  ASSERT_TRUE(Window::pump_until([&] { return w.destroyed; }));
  EXPECT_THAT(w.at_destroy, ElementsAre("ready", "asked", "saved"));
  // The handler needs about 200 ms and the limit is 60 s. Finishing in under 30 s shows that the
  // settled promise closed the window, not the limit.
  EXPECT_LT(steady_clock::now() - asked, milliseconds(30000));
}

TEST_F(CloseHandshake, ClosesAfterTheLimitWhenTheHandlersNeverSettle) {
  // The promise has no way to resolve, so the 300 ms limit is what ends the wait.
  Window w(R"(window.__ORVU_CLOSE_REQUESTED__ = () => { post("asked"); return new Promise(() => {}); };)",
           milliseconds(300));
  gtk_window_close(GTK_WINDOW(w.window));
  ASSERT_TRUE(Window::pump_until([&] { return w.destroyed; }));
  EXPECT_THAT(w.at_destroy, ElementsAre("ready", "asked"));
}

TEST_F(CloseHandshake, ClosesWhenTheHandlersThrowOrThereAreNone) {
  // The empty script leaves the page without a close handler. The limit of 60 s exceeds the 30 s
  // that pump_until allows, so a close that waited for the limit would fail here.
  for (const char* script : {"window.__ORVU_CLOSE_REQUESTED__ = () => { throw new Error('broken'); };", ""}) {
    SCOPED_TRACE(script);
    Window w(script, milliseconds(60000));
    gtk_window_close(GTK_WINDOW(w.window));
    ASSERT_TRUE(Window::pump_until([&] { return w.destroyed; }));
  }
}

TEST_F(CloseHandshake, ARequestFromTheShellGoesThroughThePageToo) {
  Window w(R"(window.__ORVU_CLOSE_REQUESTED__ = async () => { post("asked"); };)", milliseconds(60000));
  request_window_close(GTK_WINDOW(w.window));
  ASSERT_TRUE(Window::pump_until([&] { return w.destroyed; }));
  EXPECT_THAT(w.at_destroy, ElementsAre("ready", "asked"));
}

// The engine's own close of a page (window.close()): its beforeunload runs, then the hand-shake.
TEST_F(CloseHandshake, WindowCloseFromThePageGoesThroughThePage) {
  Window w(R"(window.__ORVU_CLOSE_REQUESTED__ = () => new Promise((resolve) => {
      post("asked");
      setTimeout(() => { post("saved"); resolve(null); }, 200);
    });
    addEventListener("pagehide", () => post("pagehide"));
    addEventListener("beforeunload", () => post("beforeunload"));)",
           milliseconds(60000));
  // A length of -1 marks the script as NUL-terminated. No callback is given; the result shows in
  // the messages.
  webkit_web_view_evaluate_javascript(w.view, "window.close()", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Window::pump_until([&] { return w.destroyed; }));
  // The match is exact, so a "pagehide" reported before the destruction would fail the test.
  EXPECT_THAT(w.at_destroy, ElementsAre("ready", "beforeunload", "asked", "saved"));
}

}  // namespace
}  // namespace notes_desktop_lib::platform

int main(int argc, char** argv) {
  // GTK removes the options it knows from argc and argv first, and the test framework parses what
  // is left.
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
