/*
 * Works out where the log file goes, then attaches a file sink, and a standard-output sink if
 * asked, to the program's loggers. settings_for builds the path through log_directory and an
 * EnvLookup without touching the disk; install then opens the file. Each sink gets its own
 * formatter from make_formatter, so both outputs write the same line shape.
 */
#include "platform/logging.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/log.h"

namespace notes_desktop_lib::platform::logging {
namespace {

// spdlog names its levels in lower case ("warning"); the log wants "ERROR", "WARN", "INFO".
class UpperLevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view text = level_text(msg.level);
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }

 private:
  static std::string_view level_text(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::trace: return "TRACE";
      case spdlog::level::debug: return "DEBUG";
      case spdlog::level::info: return "INFO";
      case spdlog::level::warn: return "WARN";
      // err and critical both end here, so the log does not tell them apart.
      default: return "ERROR";
    }
  }
};

}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    // A variable set to the empty string counts as unset, so front() in log_directory has a
    // character to read.
    if (const char* value = std::getenv(name); value && *value) return std::string(value);
    if (std::string_view(name) == "HOME") {
      // getpwuid answers a pointer into storage that a later call may overwrite, so the folder is
      // copied out at once.
      if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) {
        return std::string(entry->pw_dir);
      }
    }
    return std::nullopt;
  };
}

std::optional<std::filesystem::path> log_directory(std::string_view identifier, const EnvLookup& env) {
  std::filesystem::path data;
  if (auto xdg = env("XDG_DATA_HOME"); xdg && xdg->front() == '/') {
    data = *xdg;
  } else if (auto home = env("HOME")) {
    data = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  // With "/data" and "app.id" this gives "/data/app.id/logs". An identifier starting with '/'
  // would replace the data folder instead of extending it.
  return data / std::string(identifier) / "logs";
}

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
  // The flag must be added before set_pattern, which compiles the pattern and looks up '*' at that
  // moment.
  formatter->add_flag<UpperLevelFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%*][%n] %v");
  return formatter;
}

std::optional<Settings> settings_for(std::string_view product_name, std::string_view identifier, const EnvLookup& env) {
  auto directory = log_directory(identifier, env);
  if (!directory) return std::nullopt;
  Settings settings;
  settings.file = *directory / (std::string(product_name) + ".log");
  return settings;
}

Result<std::vector<std::shared_ptr<spdlog::sinks::sink>>, std::string> install(const Settings& settings) {
  std::shared_ptr<spdlog::sinks::sink> file;
  try {
    // max_files 0: when the file plus the pending line would pass the limit, the file is
    // emptied and the line starts it again; no older file is kept.
    file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(settings.file.string(), settings.max_bytes, 0);
  } catch (const spdlog::spdlog_ex& e) {
    // Returns before any sink is added, so a failed install leaves the loggers as they were.
    return Err(std::string(e.what()));
  }
  file->set_formatter(make_formatter());
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks{file};
  if (settings.to_stdout) {
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(make_formatter());
    sinks.push_back(out);
  }
  for (const auto& sink : sinks) log::add_sink(sink);
  return sinks;
}

}  // namespace notes_desktop_lib::platform::logging
