#include "lib/run.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "chrome/settings_window.h"
#include "config/api_base_url.h"
#include "config/settings.h"
#include "ipc/app_state.h"
#include "ipc/events.h"
#include "ipc/invoke_handler.h"
#include "lib/app_menu_step.h"
#include "lib/deep_links.h"
#include "lib/startup_rules.h"
#include "platform/app.h"
#include "platform/deep_link_component.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/logging.h"
#include "platform/main_thread.h"
#include "platform/page_origin.h"
#include "platform/single_instance.h"
#include "platform/startup_probe.h"
#include "platform/window_persistence.h"
#include "platform/windows.h"

namespace notes_desktop_lib {
namespace {

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;

auto logger() { return platform::log::get("notes_desktop_lib"); }

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
platform::Context build_context_on_startup_thread() {
  struct Job {
    std::optional<Result<platform::Context, std::string>> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  const int failed = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<Job*>(data)->result.emplace(platform::build_context());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (failed) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (!job.result->ok()) {
    std::fprintf(stderr, "the application context could not be created: %s\n", job.result->error().c_str());
    std::exit(101);
  }
  return std::move(*job.result).value();
}

// Standard output and the size-limited log file in the application's log folder.
platform::Component logging_component() {
  platform::Component component;
  component.name = "logging";
  component.init = []() -> Result<void, platform::FrameworkError> {
    const platform::Context& context = platform::app_context();
    auto settings = platform::logging::settings_for(context.product_name, context.identifier,
                                                    platform::logging::process_env());
    if (!settings) return Ok{};  // no home folder at all: nowhere to keep a log
    if (auto installed = platform::logging::install(*settings); !installed) {
      return Err(platform::FrameworkError{"Io(\"" + installed.error() + "\")"});
    }
    return Ok{};
  };
  return component;
}

// Window geometry kept beside settings.json; without a configuration folder nothing is kept.
platform::Component window_state_component(const platform::Context& context) {
  auto path = config::settings_path(config::SettingsEnvironment::current(), context.identifier);
  if (!path) return platform::Component{"window-state", {}, {}};
  return platform::window_state_component(path->parent_path());
}

// The show watchdog of a window whose page may fail to show it.
void show_window_watchdog(std::string label) { chrome::show_window_watchdog(std::move(label)); }

// Brings the main window forward; each step is tried, every failure ignored.
void focus_main_window() { chrome::focus_main_window(); }

}  // namespace

void on_second_instance(std::vector<std::string> argv, std::string cwd) {
  deep_link::on_second_instance(argv, cwd, focus_main_window);
}

std::shared_future<ipc::SecureStore> probe_secure_store(std::string service) {
  try {
    return std::async(std::launch::async, [service] { return ipc::SecureStore::probe(service); }).share();
  } catch (const std::system_error&) {
    // No thread to spare: the setup step opens the store itself, as it would without a probe.
    return {};
  }
}

Result<void, std::string> setup_app(bool update_enabled, std::shared_future<ipc::SecureStore> secure_store) {
  const platform::Context& context = platform::app_context();
  // 1. Mount the events: from now on they are emitted to every window.
  ipc::events().mount([](std::string_view name, const platform::Json& payload) -> Result<void, std::string> {
    if (auto sent = platform::emit_to_all(name, payload); !sent) return Err(sent.error().debug);
    return Ok{};
  });
  // 2. The product name.
  const std::string& product_name = context.product_name;
  // 3. The deep-link schemes.
  std::vector<std::string> schemes = deep_link_schemes(context.plugins);
  // 4. The configuration folder and settings.json; nothing is created yet.
  auto settings_path = config::settings_path(config::SettingsEnvironment::current(), context.identifier);
  if (!settings_path) return Err(settings_path.error());
  // 5. The main window's title and its show watchdog.
  if (platform::window_exists("main")) {
    if (auto titled = platform::set_window_title("main", product_name); !titled) return Err(titled.error().debug);
    show_window_watchdog("main");
  }
  // 6. The version.
  // 7. Validate the built-in API server address: one that fails aborts start-up.
  auto built_in_api = config::validate_api_base_url(context.api_base_url);
  if (!built_in_api) return Err(built_in_api.error().display());
  // 8. Load the settings (problems are warnings; the built-in address is used then).
  config::Settings settings = config::load_settings(*settings_path);
  // 9. The secret store's probe, started before the loop: its outcome is what the page reads.
  ipc::SecureStore store = secure_store.valid() ? secure_store.get() : ipc::SecureStore::probe(context.identifier);
  platform::startup_mark("secret-store");
  // 10. Register the application state.
  ipc::manage_app_state(std::make_shared<ipc::AppState>(product_name, context.version, std::move(schemes),
                                                        std::move(built_in_api).value(), std::move(settings),
                                                        std::move(settings_path).value(), std::move(store)));
  // 11. Self-update.
  if (update_enabled) {
    if (auto updates = setup_self_update(context); !updates) return Err(updates.error());
  } else {
    logger()->info("updater disabled: debug build or no `plugins.updater.pubkey`");
  }
  if (auto state = ipc::managed_app_state()) {
    auto router = deep_link::application_router(state->deep_link_schemes, state->deep_link_inbox);
    // 12. Route the launch deep links: they wait in the inbox until the page drains it.
    if (auto links = platform::launch_deep_links(); !links.empty()) deep_link::handle_deep_link_texts(router, links);
    // 13. Links opened while the application runs start the executable again (the desktop
    // entry passes the link as its argument); the second launch hands them over and the
    // deep-link component reports them here. The state is registered for good, so the
    // router's inbox outlives the subscription.
    deep_link::listen_for_new_urls(std::move(router));
  }
  return Ok{};
}

Result<void, platform::FrameworkError> run() {
  // 1. The typed commands (the dispatcher's table) and the four events.
  platform::startup_mark("entry");
  ipc::register_events();
  // 2. The application context, on the 8 MiB start-up thread.
  platform::Context context = build_context_on_startup_thread();
  platform::startup_mark("context");
  // 3. The update flag: a development build never updates itself.
  const bool update_enabled =
      notes_desktop_lib::update_enabled(context.plugins, kDebugBuild || platform::is_development_build());
  // 4. The components, in this order.
  platform::AppBuilder builder;
  builder.component(platform::single_instance_component(on_second_instance))
      .component(logging_component())
      .component(platform::deep_link_component(deep_link_schemes(context.plugins)))
      .component(platform::Component{"url-opener", {}, {}})
      .component(platform::Component{"dialogs", {}, {}})
      .component(window_state_component(context));
  // 5. The menu builder, with the update flag; 6. its menu-event handler (on_menu_event) is
  // installed with it, then the window-event handler.
  builder.menu([product_name = context.product_name, update_enabled] {
    return build_app_menu(product_name, update_enabled);
  });
  platform::on_window_event(chrome::on_window_event);
  // 7. The command handler.
  builder.invoke_handler(ipc::invoke_handler);
  // 8. The setup step, with the secret store's probe, which starts once the application is
  // built. A setup that fails early still lets the probe finish before the process ends, so
  // no thread is inside the bus client while the process exits.
  std::shared_future<ipc::SecureStore> secure_store;
  builder.setup([update_enabled, &secure_store] {
    auto done = setup_app(update_enabled, secure_store);
    if (secure_store.valid()) secure_store.wait();
    return done;
  });
  // 9. Build the application.
  const std::string identifier = context.identifier;
  if (auto built = builder.build(std::move(context)); !built) return Err(built.error());
  // A second launch has handed over and ended inside the build: only the instance that runs
  // opens the secret store, beside the creation of its window.
  secure_store = probe_secure_store(identifier);
  // 10. Run it: the loop ends the process.
  builder.run();
}

}  // namespace notes_desktop_lib
