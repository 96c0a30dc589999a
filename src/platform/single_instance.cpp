// The single-instance component over the session bus.
#include "platform/single_instance.h"

#include <gio/gio.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"
#include "platform/utf8.h"

namespace notes_desktop_lib::platform {
namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
constexpr const char* kInterfaceXml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg type='as' name='argv' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

void method_call_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "ExecuteCallback") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "unexpected call");
    return;
  }
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  std::vector<std::string> argv;
  const gchar* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
  g_variant_iter_free(iter);
  std::string dir = cwd ? cwd : "";
  g_dbus_method_invocation_return_value(invocation, nullptr);
  try {
    const auto& handler = *static_cast<SecondInstanceHandler*>(data);
    if (handler) handler(std::move(argv), std::move(dir));
  } catch (const std::exception& e) {
    log::get("notes_desktop_lib")->error("second-instance handler failed: {}", e.what());
  } catch (...) {
    log::get("notes_desktop_lib")->error("second-instance handler failed");
  }
}

const GDBusInterfaceVTable kVTable = {method_call_cb, nullptr, nullptr, {nullptr}};

// Hands this process's command line to the running instance and ends the process. Answers
// only when that instance was gone by then (it was ending as this one started): this process
// may take the name itself, and the launch is not lost.
void hand_over(GDBusConnection* bus, const std::string& name, const std::string& path) {
  GVariantBuilder argv;
  g_variant_builder_init(&argv, G_VARIANT_TYPE("as"));
  // GLib's strings on the bus must be UTF-8 (anything else is a critical and no call at all).
  for (const auto& arg : command_line()) g_variant_builder_add(&argv, "s", bus_text(arg).c_str());
  gchar* current = g_get_current_dir();
  const std::string cwd = bus_text(current ? current : "");
  g_free(current);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), kInterface, "ExecuteCallback",
                                                g_variant_new("(ass)", &argv, cwd.c_str()), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  if (error) {
    // No owner any more, or the owner left the bus without answering.
    const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
    if (gone) {
      g_error_free(error);
      return;
    }
    std::fprintf(stderr, "could not reach the running instance: %s\n", error->message);
    g_error_free(error);
  }
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  std::exit(0);
}

}  // namespace

std::string bus_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (next_scalar(text, i)) {
      out.append(text.substr(start, i - start));
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
  return out;
}

std::string single_instance_bus_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view identifier) {
  std::string path = "/" + single_instance_bus_name(identifier);
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

Component single_instance_component(SecondInstanceHandler handler) {
  Component component;
  component.name = "single-instance";
  component.init = [handler = std::move(handler)]() -> Result<void, FrameworkError> {
    const std::string& identifier = app_context().identifier;
    const std::string name = single_instance_bus_name(identifier);
    const std::string path = single_instance_object_path(identifier);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      // Logging is not up yet: say it on standard error.
      std::fprintf(stderr, "no session bus, running without single-instance check: %s\n", error->message);
      g_error_free(error);
      return Ok{};
    }
    // Serve the object before taking the name, so a hand-over that arrives at once finds it.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    auto* data = new SecondInstanceHandler(handler);
    guint object = g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0], &kVTable, data,
                                                     [](gpointer p) { delete static_cast<SecondInstanceHandler*>(p); },
                                                     &error);
    g_dbus_node_info_unref(node);
    if (!object) {
      std::string why = error->message;
      g_error_free(error);
      return Err(FrameworkError{"SingleInstance(\"" + why + "\")"});
    }
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;
    // An instance that is ending still holds the name until the bus sees it leave: ask again
    // for a few seconds rather than hand the launch to a process that is gone.
    for (int attempt = 1;; ++attempt) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
          nullptr, &error);
      if (!reply) {
        std::string why = error->message;
        g_error_free(error);
        return Err(FrameworkError{"SingleInstance(\"" + why + "\")"});
      }
      guint32 answer = 0;
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
      if (answer == kPrimaryOwner || answer == kAlreadyOwner) break;
      hand_over(bus, name, path);  // returns only when the owner was gone
      if (attempt == 50) {
        std::fprintf(stderr, "the running instance ended during the hand-over\n");
        std::exit(0);
      }
      g_usleep(100'000);
    }
    return Ok{};  // the connection stays open for the life of the process
  };
  return component;
}

}  // namespace notes_desktop_lib::platform
