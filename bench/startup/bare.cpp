// The start-up floor: the least a GTK 3 + WebKitGTK window can do to show a page of the app's
// size. The page comes from memory on a custom scheme registered secure and CORS-enabled (as the
// app's is), loads one generated module of the given size, and after load an animation frame
// posts a message; the program prints the time since the launcher's exec stamp (T_EXEC_US).
//
//   orvu-startup-bare MODULE_BYTES [PAYLOAD_BYTES]
//
// PAYLOAD_BYTES (for the memory comparison) keeps that many bytes of notes-like text in the page.
//
// The second-window floor (testing/shell/bench-settings.mjs): the app's own built bundle on the
// same kind of scheme, and a second window on the same web context loading it, as the app's
// Settings window opens beside its main window:
//
//   orvu-startup-bare --bundle DIST_DIR
//
// The files of DIST_DIR are read into memory at start. Once the first window's page has painted
// it prints "ready". Each line "open" on standard input makes the first page stamp the time and
// ask for the second window (a script message, as the app's menu probe is one); once that
// window's first contentful paint is in it prints
// "second_window requested_ms=T0 navigation_ms=T1 painted_ms=T2", all on the pages' clock
// (performance.timeOrigin + now). "close" closes the second window and prints "closed".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::string g_module;
std::string g_page;

std::string make_module(std::size_t bytes, std::size_t payload) {
  std::string out = "const parts = [];\n";
  // Distinct string literals so the engine parses, not only skims, the whole size.
  for (std::size_t i = 0; out.size() < bytes; ++i)
    out += "parts.push(\"line " + std::to_string(i) + " lorem ipsum dolor sit amet consectetur adipiscing\");\n";
  if (payload > 0) out += "globalThis.payload = 'x'.repeat(" + std::to_string(payload) + ").split('').join('');\n";
  out += "document.getElementById('root').textContent = 'ready ' + parts.length;\n";
  return out;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  const std::string& body = path == "/main.js" ? g_module : g_page;
  const char* type = path == "/main.js" ? "text/javascript" : "text/html";
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), type);
  g_object_unref(stream);
}

// --- bundle mode -----------------------------------------------------------------------------

std::map<std::string, std::string> g_files;
WebKitWebView* g_first = nullptr;
GtkWidget* g_second = nullptr;
double g_requested_ms = 0;

// Each page posts its first contentful paint; a rendering frame looks again until it is there.
constexpr const char* kPaintScript = R"(
(function look() {
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  if (!paint) return void requestAnimationFrame(look);
  window.webkit.messageHandlers.bare.postMessage("paint " + performance.timeOrigin + " " + (performance.timeOrigin + paint.startTime));
})();)";

const char* mime_type(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}, {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".json", "application/json"}, {".wasm", "application/wasm"}};
  for (const auto& [ending, type] : types)
    if (path.size() >= std::string(ending).size() && path.compare(path.size() - std::string(ending).size(), std::string::npos, ending) == 0)
      return type;
  return "application/octet-stream";
}

void read_tree(const std::string& dir, const std::string& prefix) {
  GDir* listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (!listing) return;
  while (const char* name = g_dir_read_name(listing)) {
    std::string full = dir + "/" + name;
    if (g_file_test(full.c_str(), G_FILE_TEST_IS_DIR)) {
      read_tree(full, prefix + "/" + name);
      continue;
    }
    gchar* bytes = nullptr;
    gsize length = 0;
    if (g_file_get_contents(full.c_str(), &bytes, &length, nullptr)) g_files[prefix + "/" + name].assign(bytes, length);
    g_free(bytes);
  }
  g_dir_close(listing);
}

void serve_bundle(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto found = g_files.find(path);
  if (found == g_files.end()) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no file %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string& body = found->second;
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), mime_type(path));
  g_object_unref(stream);
}

WebKitWebView* bundle_view(bool second);

void on_bundle_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const bool second = GPOINTER_TO_INT(data) != 0;
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  double navigation = 0;
  double painted = 0;
  double requested = 0;
  if (std::sscanf(text, "paint %lf %lf", &navigation, &painted) == 2) {
    if (second)
      std::printf("second_window requested_ms=%.3f navigation_ms=%.3f painted_ms=%.3f\n", g_requested_ms, navigation, painted);
    else
      std::printf("ready\n");
    std::fflush(stdout);
  } else if (!second && std::sscanf(text, "open %lf", &requested) == 1 && !g_second) {
    g_requested_ms = requested;
    // The app's Settings window: 760 × 560, on the shared context, the same entry page.
    g_second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(g_second), 760, 560);
    WebKitWebView* view = bundle_view(true);
    gtk_container_add(GTK_CONTAINER(g_second), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "bench://app/index.html");
    gtk_widget_show_all(g_second);
  }
  g_free(text);
}

WebKitWebView* bundle_view(bool second) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_bundle_message), GINT_TO_POINTER(second ? 1 : 0));
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  WebKitUserScript* script = webkit_user_script_new(kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  return WEBKIT_WEB_VIEW(view);
}

gboolean on_command(GIOChannel* channel, GIOCondition condition, gpointer) {
  gchar* line = nullptr;
  if (!(condition & G_IO_IN) || g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::string command = line ? g_strstrip(line) : "";
  g_free(line);
  if (command == "open") {
    webkit_web_view_evaluate_javascript(
        g_first, "window.webkit.messageHandlers.bare.postMessage(\"open \" + (performance.timeOrigin + performance.now()))", -1,
        nullptr, nullptr, nullptr, nullptr, nullptr);
  } else if (command == "close" && g_second) {
    gtk_widget_destroy(g_second);
    g_second = nullptr;
    std::printf("closed\n");
    std::fflush(stdout);
  }
  return G_SOURCE_CONTINUE;
}

int run_bundle(const char* dir) {
  read_tree(dir, "");
  if (g_files.find("/index.html") == g_files.end()) {
    std::fprintf(stderr, "no index.html in %s\n", dir);
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve_bundle, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  g_first = bundle_view(false);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_first));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(g_first, "bench://app/index.html");
  gtk_widget_show_all(window);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_command, nullptr);
  g_io_channel_unref(input);
  gtk_main();
  return 0;
}

long long exec_stamp_us() {
  const char* raw = std::getenv("T_EXEC_US");
  return raw ? std::strtoll(raw, nullptr, 10) : -1;
}

void on_message(WebKitUserContentManager*, JSCValue*, gpointer) {
  long long exec = exec_stamp_us();
  if (exec < 0) return;
  std::printf("startup first_screen_us=%lld\n", g_get_real_time() - exec);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc > 2 && std::string(argv[1]) == "--bundle") return run_bundle(argv[2]);
  std::size_t bytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  std::size_t payload = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  g_module = make_module(bytes, payload);
  g_page = R"(<!doctype html><html><head><meta charset="utf-8"><title>bare</title>
<script type="module" src="bench://app/main.js"></script></head><body><div id="root"></div>
<script>addEventListener("load", () => requestAnimationFrame(() =>
  window.webkit.messageHandlers.bare.postMessage(1)));</script></body></html>)";

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
