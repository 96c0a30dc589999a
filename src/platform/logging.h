#pragma once
// The logging component: standard output and one size-limited log file, every line
// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message" in UTC. Installed once at start-up, after
// the single-instance check, so a second process never touches the file. GTK-free.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include "error/result.h"

namespace notes_desktop_lib::platform::logging {

/// Reads an environment variable; empty when unset (a seam for tests).
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

/// The process environment, with the user database as the fallback for HOME.
EnvLookup process_env();

/// The log folder: XDG_DATA_HOME when it is absolute, else ".local/share" under the home
/// folder; then `identifier`, then "logs". Empty when there is no home folder either.
std::optional<std::filesystem::path> log_directory(std::string_view identifier, const EnvLookup& env);

struct Settings {
  std::filesystem::path file;      // "<product name>.log" in log_directory()
  std::size_t max_bytes = 40'000;  // the file is started afresh before it would grow past this
  bool to_stdout = true;
};

/// The settings of the application's log: "<product name>.log" in log_directory(); empty
/// when there is no log folder.
std::optional<Settings> settings_for(std::string_view product_name, std::string_view identifier, const EnvLookup& env);

/// The line formatter shared by both outputs.
std::unique_ptr<spdlog::formatter> make_formatter();

/// Adds the standard-output and file sinks to every logger of platform/log.h and answers
/// them (tests remove them again). An error text when the log file cannot be opened; its
/// folder is created if missing.
Result<std::vector<std::shared_ptr<spdlog::sinks::sink>>, std::string> install(const Settings& settings);

}  // namespace notes_desktop_lib::platform::logging
