// Opens URLs with the desktop's default handler.
#include "platform/url_opener.h"

#include <gio/gio.h>

#include <mutex>

#include "platform/engine_tuning.h"
#include "platform/main_thread.h"

namespace notes_desktop_lib::platform {
namespace {

std::mutex& seam_mutex() {
  static std::mutex m;
  return m;
}
UrlOpener& seam() {
  static UrlOpener opener;
  return opener;
}

Result<void, FrameworkError> launch_default(const std::string& url) {
  GError* error = nullptr;
  // The user's browser gets the desktop's environment, not this application's engine settings.
  GAppLaunchContext* launch = g_app_launch_context_new();
  for (const auto& name : engine_tuning_set()) g_app_launch_context_unsetenv(launch, name.c_str());
  bool launched = g_app_info_launch_default_for_uri(url.c_str(), launch, &error);
  g_object_unref(launch);
  if (!launched) {
    std::string why = error ? error->message : "unknown failure";
    if (error) g_error_free(error);
    return Err(FrameworkError{"Opener(\"" + why + "\")"});
  }
  return Ok{};
}

}  // namespace

void open_url(std::string_view url, std::function<void(Result<void, FrameworkError>)> done) {
  UrlOpener replaced;
  {
    std::lock_guard lock(seam_mutex());
    replaced = seam();
  }
  std::string target(url);
  if (replaced) return done(replaced(target));
  // Launching touches the GTK display's startup notification: do it on the GTK thread, and
  // answer from there.
  post_to_main([target = std::move(target), done = std::move(done)] { done(launch_default(target)); });
}

void set_url_opener(UrlOpener opener) {
  std::lock_guard lock(seam_mutex());
  seam() = std::move(opener);
}

}  // namespace notes_desktop_lib::platform
