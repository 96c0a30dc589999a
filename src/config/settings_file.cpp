// Locating and loading settings.json.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/api_base_url.h"
#include "config/settings.h"
#include "platform/files.h"
#include "platform/log.h"

namespace notes_desktop_lib::config {
namespace {

// Keeps unset (nullopt) apart from set but empty; settings_path decides what an empty value means.
std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> passwd_home() {
  // sysconf answers -1 when there is no fixed limit, hence the fallback size.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry is not an error to getpwuid_r: it returns 0 and leaves `found` null, so both
  // must be tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return std::nullopt;
  }
  // pw_dir points into the local buffer, so the text is copied out before that is freed.
  return std::string(found->pw_dir);
}

auto logger() { return platform::log::get("notes_desktop_lib::config"); }

}  // namespace

SettingsEnvironment SettingsEnvironment::current() {
  // passwd_home is handed over uncalled; the user database is read only if settings_path finds no
  // usable variable.
  return {env_var("XDG_CONFIG_HOME"), env_var("HOME"), passwd_home};
}

Result<std::filesystem::path, std::string> settings_path(const SettingsEnvironment& env,
                                                         std::string_view app_identifier) {
  std::filesystem::path config_dir;
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
  if (env.xdg_config_home && !env.xdg_config_home->empty() && env.xdg_config_home->front() == '/') {
    config_dir = *env.xdg_config_home;
  } else {
    std::optional<std::string> home;
    // An empty HOME counts as unset and falls through to the user database.
    if (env.home && !env.home->empty()) home = env.home;
    else if (env.user_database_home) home = env.user_database_home();
    if (!home || home->empty()) return Err(std::string("could not find the configuration folder: no home folder"));
    config_dir = std::filesystem::path(*home) / ".config";
  }
  return config_dir / std::string(app_identifier) / "settings.json";
}

Settings load_settings(const std::filesystem::path& path) {
  auto content = platform::files::read_regular_file(path, kMaxSettingsFileBytes);
  if (!content) {
    // A missing file is the normal state before the first save, so it alone goes unlogged.
    if (content.error().kind != platform::files::ReadError::Kind::NotFound) {
      logger()->warn("could not read settings file {}: {}", path.string(), content.error().text());
    }
    return {};
  }
  auto text = read_settings_text(*content);
  if (!text) {
    logger()->warn("ignoring corrupt settings file {}: {}", path.string(), text.error());
    return {};
  }
  // The file is well formed but holds no address: the key is absent or null, or the array is
  // empty.
  if (!text->has_value()) return {};
  auto address = validate_api_base_url(**text);
  if (!address) {
    // A refused address may contain a password, so neither it nor the reason is logged.
    logger()->warn("ignoring invalid persisted api base url");
    return {};
  }
  return Settings{std::move(address.value())};
}

Result<std::string, SettingsError> encode_settings(const Settings& settings) {
  if (!settings.api_base_url) return std::string("{}");
  try {
    // dump() adds the quotes and escapes, and throws on text that is not UTF-8; the handler below
    // turns that into an encode error.
    std::string address = nlohmann::json(settings.api_base_url->href()).dump();
    return "{\n  \"apiBaseUrl\": " + address + "\n}";
  } catch (const std::exception& e) {
    return Err(SettingsError::encode(e.what()));
  }
}

}  // namespace notes_desktop_lib::config
