// The start-up floor: the least a GTK 3 + WebKitGTK window can do to show a page of the app's
// size. The page comes from memory on a custom scheme registered secure and CORS-enabled (as the
// app's is), loads one generated module of the given size, and after load an animation frame
// posts a message; the program prints the time since the launcher's exec stamp (T_EXEC_US).
//
//   orvu-startup-bare MODULE_BYTES [PAYLOAD_BYTES]
//
// PAYLOAD_BYTES (for the memory comparison) keeps that many bytes of notes-like text in the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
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
