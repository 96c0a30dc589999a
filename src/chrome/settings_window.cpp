#include "chrome/settings_window.h"

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/log.h"
#include "platform/main_thread.h"

namespace notes_desktop_lib::chrome {
namespace {

// A label names a new window after the old one closed; a watchdog must only act on the
// window it was started for. Each creation and each destruction starts a new generation.
std::mutex generations_mutex;
std::map<std::string, unsigned long, std::less<>> generations;

unsigned long generation(std::string_view label) {
  std::lock_guard lock(generations_mutex);
  auto it = generations.find(label);
  return it == generations.end() ? 0 : it->second;
}

void next_generation(std::string_view label) {
  std::lock_guard lock(generations_mutex);
  ++generations[std::string(label)];
}

}  // namespace

platform::WindowConfig settings_window_config() {
  platform::WindowConfig config;
  config.label = std::string(kSettingsLabel);
  config.url = "index.html";
  config.width = 760;
  config.height = 560;
  config.min_width = 640;
  config.min_height = 480;
  config.visible = false;
  return config;
}

Result<SettingsPresentation, platform::FrameworkError> open_settings_window_on_main() {
  platform::assert_main_thread("open_settings_window_on_main");
  if (platform::window_exists(kSettingsLabel)) {
    if (auto r = platform::unminimize_window(kSettingsLabel); !r) return Err(r.error());
    if (auto r = platform::show_window(kSettingsLabel); !r) return Err(r.error());
    if (auto r = platform::focus_window(kSettingsLabel); !r) return Err(r.error());
    return SettingsPresentation::Window;
  }
  if (auto created = platform::create_window(settings_window_config()); !created) return Err(created.error());
  next_generation(kSettingsLabel);
  if (auto titled = platform::set_window_title(kSettingsLabel, kSettingsTitle); !titled) return Err(titled.error());
  show_window_watchdog(std::string(kSettingsLabel));
  return SettingsPresentation::Window;
}

Result<SettingsPresentation, platform::FrameworkError> open_settings_window() {
  return platform::run_on_main(open_settings_window_on_main);
}

void show_window_watchdog(std::string label, std::chrono::milliseconds delay) {
  const unsigned long started_for = generation(label);
  std::thread([label = std::move(label), delay, started_for] {
    std::this_thread::sleep_for(delay);
    try {
      // The question and the show are one job on the GTK thread, so the page cannot show
      // the window in between and earn a needless warning.
      platform::run_on_main([&label, started_for] {
        if (generation(label) != started_for) return;  // closed, perhaps opened anew
        auto visible = platform::is_window_visible(label);
        if (!visible || *visible) return;
        platform::log::get("notes_desktop_lib::chrome")
            ->warn("webview did not show window `{}` in time; showing it now", label);
        (void)platform::show_window(label);
      });
    } catch (...) {
      // The loop ended before the job ran: nothing left to show.
    }
  }).detach();
}

void on_window_event(const std::string& label, platform::WindowEvent event) {
  if (event != platform::WindowEvent::Destroyed) return;
  next_generation(label);
  if (label != kMainLabel) return;
  if (platform::window_exists(kSettingsLabel)) (void)platform::close_window(kSettingsLabel);
}

void focus_main_window() {
  platform::run_on_main([] {
    if (!platform::window_exists(kMainLabel)) return;
    (void)platform::unminimize_window(kMainLabel);
    (void)platform::show_window(kMainLabel);
    (void)platform::focus_window(kMainLabel);
  });
}

}  // namespace notes_desktop_lib::chrome
