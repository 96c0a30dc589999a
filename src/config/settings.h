#pragma once
// The shell's settings file, settings.json in the per-user configuration folder: where it
// is, how it is read (leniently: problems become warnings and defaults) and how it is saved
// (atomically, under the settings write lock).
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "error/result.h"
#include "error/settings_error.h"
#include "platform/url.h"

namespace notes_desktop_lib::config {

using error::SettingsError;

/// The persisted settings: the API server override, absent or a validated URL in normal form.
struct Settings {
  std::optional<platform::url::Url> api_base_url;
};

/// What locating the file reads from the process: the two variables (nullopt = unset) and
/// the home folder of the user database's entry for the real user id.
struct SettingsEnvironment {
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::function<std::optional<std::string>()> user_database_home;

  /// The process's own environment and user database.
  static SettingsEnvironment current();
};

/// <config folder>/<app identifier>/settings.json, or why there is no configuration folder.
/// Creates nothing.
Result<std::filesystem::path, std::string> settings_path(const SettingsEnvironment& env,
                                                         std::string_view app_identifier);

/// The largest settings file read; a larger one is a read problem.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

/// Reads the settings file once, at start-up. Never fails: a missing file gives the empty
/// settings silently; an unreadable or corrupt file, or an invalid stored address, gives the
/// empty settings with a warning. Anything but a regular file (a FIFO, a device, a folder) and
/// a file over kMaxSettingsFileBytes are unreadable: opening never waits and no more than the
/// limit is read. The file is never rewritten here.
Settings load_settings(const std::filesystem::path& path);

/// The reader rules for the file's text: an object with "apiBaseUrl" (a string or null, other
/// keys ignored) or an array of at most one element. The error names its line and column.
Result<std::optional<std::string>, std::string> read_settings_text(std::string_view text);

/// The settings file as pretty JSON: "{\n  \"apiBaseUrl\": \"…\"\n}", or "{}" without an address.
Result<std::string, SettingsError> encode_settings(const Settings& settings);

/// The address the shell talks to, and whether it is the built-in one.
struct EffectiveAddress {
  platform::url::Url url;
  bool is_built_in = true;
};

class SettingsStore;
Result<void, SettingsError> save_settings(SettingsStore& store, std::optional<platform::url::Url> address);
Result<EffectiveAddress, SettingsError> current_api_base_url(const SettingsStore& store);

/// The built-in address, the settings under a reader-writer lock and the file's path.
class SettingsStore {
 public:
  SettingsStore(platform::url::Url built_in, Settings settings, std::filesystem::path path)
      : built_in_(std::move(built_in)), settings_(std::move(settings)), path_(std::move(path)) {}
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const platform::url::Url& built_in() const { return built_in_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend Result<void, SettingsError> save_settings(SettingsStore&, std::optional<platform::url::Url>);
  friend Result<EffectiveAddress, SettingsError> current_api_base_url(const SettingsStore&);

  const platform::url::Url built_in_;
  mutable std::shared_mutex mutex_;
  // Set when a writer failed by an exception while holding the lock: the settings may be
  // half-changed, so every later reader and writer refuses.
  mutable std::atomic<bool> poisoned_{false};
  Settings settings_;
  const std::filesystem::path path_;
};

/// Replaces the override (`address` already validated; nullopt removes it): the file is
/// written beside the target, synced and renamed over it, and only then does memory change.
/// The write lock is held throughout, so saves run one after the other and readers wait.
Result<void, SettingsError> save_settings(SettingsStore& store, std::optional<platform::url::Url> address);

/// The stored override (is_built_in false, even when it equals the built-in address), else
/// the built-in address.
Result<EffectiveAddress, SettingsError> current_api_base_url(const SettingsStore& store);

/// Steps of a save, for tests that stop the process between them.
enum class SaveStep { FolderReady, TempOpened, HalfWritten, Written, Synced, Closed, Renamed };

/// Test seam: called after each step of every save (nullptr in the application).
extern void (*save_step_hook)(SaveStep);

}  // namespace notes_desktop_lib::config
