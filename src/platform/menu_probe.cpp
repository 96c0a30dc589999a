// The automation probe of the menu: only in a run driven by WebKitWebDriver (the explicit
// automation flag), the main page gets a script-message handler "orvuMenuProbe" through which an
// end-to-end test reads what GTK shows as each item's accelerator and chooses an item as a
// click would. A normal run never registers it.
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/menu.h"
#include "platform/menu_probe.h"
#include "platform/shell_gtk.h"
#include "platform/window_hooks.h"
#include "platform/windows.h"

namespace notes_desktop_lib::platform {
namespace {

constexpr const char* kProbeHandler = "orvuMenuProbe";

nlohmann::json answer(const nlohmann::json& message) {
  auto op = message.value("op", "");
  if (op == "accelerators") {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& id : message.value("ids", std::vector<std::string>{})) {
      auto shown = shown_accelerator(id);
      out[id] = shown ? nlohmann::json(*shown) : nlohmann::json(nullptr);
    }
    return out;
  }
  if (op == "activate") return activate_menu_item(message.value("id", ""));
  if (op == "windows") return window_labels();
  if (op == "close") {
    // As a window manager's close button does: the window's own delete-event path runs.
    ShellWindow* w = find_shell_window(message.value("label", "main"));
    if (!w || !w->window) return false;
    gtk_window_close(w->window);
    return true;
  }
  return nullptr;
}

gboolean probe_message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  nlohmann::json result = nullptr;
  try {
    char* json = jsc_value_to_json(value, 0);
    auto message = nlohmann::json::parse(json ? json : "null", nullptr, false);
    g_free(json);
    if (message.is_object()) result = answer(message);
  } catch (const std::exception& e) {
    log::get("notes_desktop_lib::menu")->warn("menu probe failed: {}", e.what());
  }
  JSCContext* ctx = jsc_value_get_context(value);
  JSCValue* out = jsc_value_new_from_json(ctx, result.dump().c_str());
  webkit_script_message_reply_return_value(reply, out);
  g_object_unref(out);
  return TRUE;
}

}  // namespace

void install_menu_probe() {
  if (!automation_enabled()) return;
  add_window_created_hook([](const std::string& label, GtkWindow*) {
    if (label != "main") return;
    ShellWindow* w = find_shell_window(label);
    if (!w || !w->content) return;
    // Connect before registering so no message is lost.
    g_signal_connect(w->content, "script-message-with-reply-received::orvuMenuProbe", G_CALLBACK(probe_message_cb),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kProbeHandler, nullptr);
  });
}

}  // namespace notes_desktop_lib::platform
