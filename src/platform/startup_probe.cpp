// The start-up probe: a user script in the main page watches for the first-screen mark and
// posts the page's "orvu:" marks to "orvuStartupProbe"; the shell stamps the arrival against the
// launcher's exec stamp, the same way the bare benchmark program does, so the two compare.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell_gtk.h"
#include "platform/startup_probe.h"
#include "platform/window_hooks.h"

namespace notes_desktop_lib::platform {
namespace {

// Measures how long start-up takes, in microseconds since the launcher's exec stamp, and prints
// the figures on standard output. The shell's own steps are printed at once by startup_mark, while
// the page's figures travel from this script as a JSON string to probe_message_cb, which converts
// and prints them. Both paths read the stamp at each report and stay silent without a usable one.
// install_startup_probe only adds a hook; the page side is wired up when the main window is
// created.
constexpr const char* kProbeScript = R"JS((() => {
  const name = "orvu:first-screen";
  const post = () => {
    const origin = performance.timeOrigin;
    const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("orvu:"))
      .map((m) => ({ name: m.name, at: origin + m.startTime }));
    window.webkit.messageHandlers.orvuStartupProbe.postMessage(JSON.stringify({ marks }));
  };
  const seen = () => performance.getEntriesByName(name).length > 0;
  if (seen()) return post();
  const observer = new PerformanceObserver(() => {
    if (!seen()) return;
    observer.disconnect();
    post();
  });
  observer.observe({ type: "mark" });
})();)JS";

// A missing stamp or one with trailing text, such as "12x", gives -1; callers take any negative
// result as no stamp.
long long exec_stamp_us() {
  const char* raw = std::getenv("T_EXEC_US");
  if (!raw) return -1;
  char* end = nullptr;
  long long v = std::strtoll(raw, &end, 10);
  return end && *end == '\0' ? v : -1;
}

// The 4.1 API hands this signal a WebKitJavascriptResult (the value is inside it), not a JSCValue.
void probe_message_cb(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Taken before the JSON is decoded, so that work does not count as start-up time.
  long long now = g_get_real_time();
  long long exec = exec_stamp_us();
  if (exec < 0) return;
  char* json = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  // Exceptions are off: malformed text becomes a discarded value that fails is_object(), and the
  // arrival time is still printed without marks.
  auto message = nlohmann::json::parse(json ? json : "null", nullptr, false);
  g_free(json);
  if (message.is_object() && message.contains("marks") && message["marks"].is_array()) {
    for (const auto& m : message["marks"]) {
      if (!m.is_object() || !m.contains("name") || !m.contains("at") || !m["name"].is_string() || !m["at"].is_number())
        continue;
      // The page counts milliseconds since the epoch, the stamp microseconds: a mark at 1000.5
      // becomes 1000500, which a stamp of 1000000 turns into 500.
      auto at_us = static_cast<long long>(m["at"].get<double>() * 1000.0);
      std::printf("startup mark %s=%lld\n", m["name"].get<std::string>().c_str(), at_us - exec);
    }
  }
  std::printf("startup first_screen_us=%lld\n", now - exec);
  std::fflush(stdout);
}

bool probing() {
  static const bool on = [] {
    const char* flag = std::getenv("ORVU_STARTUP_PROBE");
    return flag && std::strcmp(flag, "1") == 0;
  }();
  return on;
}

}  // namespace

void startup_mark(const char* name) {
  if (!probing()) return;
  long long exec = exec_stamp_us();
  if (exec < 0) return;
  std::printf("startup mark shell:%s=%lld\n", name, g_get_real_time() - exec);
  std::fflush(stdout);
}

void install_startup_probe() {
  if (!probing()) return;
  static bool reported = false;
  add_window_created_hook([](const std::string& label, GtkWindow*) {
    if (label != "main" || reported) return;
    ShellWindow* w = find_shell_window(label);
    if (!w || !w->content) return;
    // Set only once the content manager is known to exist, so a failed lookup leaves a later
    // "main" window free to install the probe.
    reported = true;
    // Connected before the handler is registered, so no message can arrive while nothing listens.
    g_signal_connect(w->content, "script-message-received::orvuStartupProbe", G_CALLBACK(probe_message_cb), nullptr);
    webkit_user_content_manager_register_script_message_handler(w->content, "orvuStartupProbe");
    auto* script = webkit_user_script_new(kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, script);
    webkit_user_script_unref(script);
  });
}

}  // namespace notes_desktop_lib::platform
