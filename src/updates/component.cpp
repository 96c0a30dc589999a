#include "updates/component.h"

#include <mutex>
#include <thread>

#include "platform/app.h"
#include "platform/main_thread.h"
#include "platform/message_dialog.h"
#include "platform/restart.h"
#include "platform/runtime.h"

namespace notes_desktop_lib::updates {
namespace {

constexpr std::chrono::seconds request_timeout{30};
constexpr std::chrono::seconds startup_delay{5};

std::mutex service_mutex;
std::optional<UpdateService> service;

}  // namespace

Result<std::shared_ptr<const UpdateHost>, std::string> make_update_host(const platform::Context& context) {
  auto it = context.plugins.find("updater");
  if (it == context.plugins.end()) return Err(std::string("the manifest has no updater settings"));
  auto settings = read_updater_settings(*it);
  if (!settings) return Err(settings.error());
  // The settings are checked now; the installation only at each check.
  if (auto checked = Updater::build(*settings, HttpOptions{request_timeout, std::nullopt}, InstallTarget{}); !checked)
    return Err(checked.error());

  auto host = std::make_shared<UpdateHost>();
  host->product_name = context.product_name;
  host->running_version = context.version;
  host->build_updater = [settings = *settings]() -> Result<std::shared_ptr<const Updater>, std::string> {
    auto target = detect_install_target();
    if (!target) return Err(target.error());
    auto updater = Updater::build(settings, HttpOptions{request_timeout, std::nullopt}, std::move(*target));
    if (!updater) return Err(updater.error());
    return std::make_shared<const Updater>(std::move(*updater));
  };
  // A check is blocking work from end to end (the start-up wait, downloads, message boxes): it
  // runs on the blocking pool, so it never holds a worker that commands need.
  host->spawn = [](std::function<void()> task) { platform::runtime::post_blocking(std::move(task)); };
  host->run_blocking = [](std::function<void()> job) { return platform::runtime::spawn_blocking(std::move(job)).join(); };
  host->show_message = [](const MessageBox& box) {
    return platform::show_message_dialog(
        platform::MessageDialogRequest{box.title, box.message, box.accept_label, box.decline_label, ""});
  };
  host->delay = [] { std::this_thread::sleep_for(startup_delay); };
  // The restart takes the road of a normal quit, so what the pages still hold (the last
  // keystrokes of a note) is saved first; the new executable starts once the loop has ended.
  host->restart = [](const std::filesystem::path& executable) {
    platform::request_restart(executable);
    platform::post_to_main([] { platform::close_app(); });
  };
  return std::shared_ptr<const UpdateHost>(std::move(host));
}

void register_update_service(std::shared_ptr<const UpdateHost> host) {
  std::lock_guard lock(service_mutex);
  if (service) {
    service->host = std::move(host);
    return;
  }
  service = UpdateService{std::move(host), std::make_shared<UpdateGate>()};
}

std::optional<UpdateService> update_service() {
  std::lock_guard lock(service_mutex);
  return service;
}

}  // namespace notes_desktop_lib::updates
