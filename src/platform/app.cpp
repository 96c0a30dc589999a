// The application and its event loop.
#include "platform/app.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/page_origin.h"
#include "platform/shell_gtk.h"
#include "platform/startup_probe.h"
#include "platform/windows.h"

namespace notes_desktop_lib::platform {
namespace {

struct AppState {
  std::optional<Context> context;
  std::vector<std::string> argv;
  std::vector<Component> components;
  std::function<Result<void, std::string>()> setup;
  GMainLoop* loop = nullptr;
};

AppState& state() {
  static AppState* s = new AppState();  // never destroyed: threads may read the context at exit
  return *s;
}

}  // namespace

AppBuilder& AppBuilder::component(Component component) {
  components_.push_back(std::move(component));
  return *this;
}

AppBuilder& AppBuilder::menu(std::function<Result<void, FrameworkError>()> build_menu) {
  build_menu_ = std::move(build_menu);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  set_invoke_handler(std::move(handler));
  return *this;
}

AppBuilder& AppBuilder::setup(std::function<Result<void, std::string>()> setup) {
  setup_ = std::move(setup);
  return *this;
}

Result<void, FrameworkError> AppBuilder::build(Context context) {
  auto& s = state();
  if (s.context) return Err(FrameworkError{"Setup(\"the application is built already\")"});
  // This thread owns the default main context from now on: GTK calls belong here.
  g_main_context_acquire(g_main_context_default());
  if (!gtk_init_check(nullptr, nullptr)) return Err(FrameworkError{"Gtk(\"could not open the display\")"});
  startup_mark("gtk");
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.product_name.c_str());
  if (is_development_build()) {
    // Only a development build reads the override (tests run their server on a free port).
    const char* address = std::getenv("ORVU_DEV_URL");
    auto server = parse_dev_server(address && *address ? address : context.dev_url);
    if (!server) return Err(FrameworkError{"DevServer(\"" + server.error() + "\")"});
    use_dev_server(std::move(server).value());
  }
  s.context = std::move(context);
  install_scripted_save_dialog();
  for (auto& component : components_) {
    if (!component.init) continue;
    if (auto done = component.init(); !done) {
      return Err(FrameworkError{"Plugin(\"" + component.name + "\", " + done.error().debug + ")"});
    }
    startup_mark(component.name.c_str());
  }
  if (build_menu_) {
    if (auto done = build_menu_(); !done) return Err(done.error());
  }
  startup_mark("menu");
  if (dev_server()) {
    log::get("notes_desktop_lib")->info("development build: the pages come from {}", dev_server()->entry_url);
  }
  s.components = std::move(components_);
  s.setup = std::move(setup_);
  built_ = true;
  return Ok{};
}

void AppBuilder::run() {
  auto& s = state();
  if (!built_) {
    std::fputs("the application was not built\n", stderr);
    std::exit(1);
  }
  s.loop = g_main_loop_new(g_main_context_default(), FALSE);
  // Windows and the setup step come once the loop runs, before it handles anything else.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        auto& s = state();
        mark_app_running(true);
        startup_mark("loop");
        for (const auto& config : s.context->windows) {
          if (!config.create) continue;
          if (auto made = create_window(config); !made) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                         made.error().debug.c_str());
            std::exit(1);
          }
          startup_mark(("window:" + config.label).c_str());
        }
        if (s.setup) {
          Result<void, std::string> done = Err(std::string("setup failed"));
          try {
            done = s.setup();
          } catch (const std::exception& e) {
            done = Err(std::string(e.what()));
          }
          if (!done) {
            std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", done.error().c_str());
            std::exit(1);
          }
          startup_mark("setup");
        }
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  // A session ending (or Ctrl+C) closes the windows as their close buttons would, so each
  // page saves what it holds, and the loop ends with the last one as usual; the components
  // still save what they keep. A second signal ends the loop at once.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          static bool asked = false;
          if (asked || !request_close_all_windows()) quit_app();
          asked = true;
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
  g_main_loop_run(s.loop);
  mark_app_running(false);
  for (auto& component : s.components) {
    if (!component.on_exit) continue;
    try {
      component.on_exit();
    } catch (...) {
      log::get("notes_desktop_lib")->error("component {} failed at exit", component.name);
    }
  }
  std::fflush(stdout);
  std::exit(0);
}

const Context& app_context() {
  auto& s = state();
  if (!s.context) {
    std::fputs("the application context was read before the application was built\n", stderr);
    std::abort();
  }
  return *s.context;
}

void set_command_line(int argc, char** argv) {
  auto& args = state().argv;
  args.assign(argv, argv + argc);
}

const std::vector<std::string>& command_line() { return state().argv; }

void quit_app() {
  assert_main_thread("quit_app");
  if (state().loop) g_main_loop_quit(state().loop);
}

void close_app() {
  assert_main_thread("close_app");
  if (!request_close_all_windows()) quit_app();
}

}  // namespace notes_desktop_lib::platform
