// The log line format (UTC, upper-case levels, target) and the one-file rotation.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "platform/log.h"
#include "platform/logging.h"

namespace notes_desktop_lib::platform::logging {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test or table case, removed with all its contents at the end of the
// scope. mkdtemp overwrites the six X's in place, so the pattern has to be a writable string.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvu-logging-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Has no user-database fallback, unlike process_env: a missing HOME stays missing, which the
// "nothing" case needs.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
}

// Records what the shared formatter makes of log calls.
struct Recorder {
  // Declared before the sink, which writes into it through a reference, so the stream is built
  // first and destroyed last.
  std::ostringstream out;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  Recorder() {
    sink->set_formatter(make_formatter());
    log::add_sink(sink);
  }
  ~Recorder() { log::remove_sink(sink); }
};

TEST(LogFormat, BracketedUtcStampLevelAndTargetThenMessage) {
  // A zone far from UTC, so local time would show in the stamp.
  const char* old_tz = std::getenv("TZ");
  // Copied now because the setenv below may invalidate the pointer getenv returned.
  std::string saved = old_tz ? old_tz : "";
  // POSIX zone offsets count westwards, so -14 means 14 hours ahead of UTC: at 12:00 UTC local
  // time is 02:00 the next day.
  setenv("TZ", "XXX-14", 1);
  tzset();

  Recorder recorder;
  auto logger = log::get("notes_desktop_lib::config");
  std::time_t before = std::time(nullptr);
  logger->error("disk {}", "full");
  logger->warn("ignoring corrupt settings file");
  logger->info("updater disabled");
  logger->debug("dropped");
  logger->trace("dropped too");

  // The zone is restored before the first ASSERT, which would leave the test early and keep the
  // changed zone for later tests.
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();

  std::istringstream lines(recorder.out.str());
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Five calls, three lines: debug and trace are expected to be filtered out by level.
  ASSERT_EQ(got.size(), 3u) << recorder.out.str();
  const std::regex shape(R"(\[(\d{4}-\d{2}-\d{2})\]\[(\d{2}):\d{2}:\d{2}\]\[([A-Z]+)\]\[notes_desktop_lib::config\] (.*))");
  const char* levels[] = {"ERROR", "WARN", "INFO"};
  const char* messages[] = {"disk full", "ignoring corrupt settings file", "updater disabled"};
  std::tm utc{};
  gmtime_r(&before, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  for (std::size_t i = 0; i < got.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got[i], m, shape)) << got[i];
    EXPECT_EQ(m[3], levels[i]);
    EXPECT_EQ(m[4], messages[i]);
    // Within a second of `before`, so only a midnight crossing could change date or hour.
    if (utc.tm_hour != 23 || utc.tm_min != 59) {
      EXPECT_EQ(m[1], date) << got[i];
      EXPECT_EQ(std::stoi(m[2]), utc.tm_hour) << got[i];
    }
  }
}

TEST(LogFile, FolderAndNameFollowTheEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"absolute XDG_DATA_HOME", {{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/app.id/logs/Orvu.log"},
      {"relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/app.id/logs/Orvu.log"},
      {"home only", {{"HOME", "/home/u"}}, "/home/u/.local/share/app.id/logs/Orvu.log"},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto settings = settings_for("Orvu", "app.id", env_of(c.env));
    // Stops here on a mismatch, so *c.file below has a value whenever settings does.
    ASSERT_EQ(settings.has_value(), c.file.has_value()) << c.name;
    if (settings) {
      EXPECT_EQ(settings->file, *c.file) << c.name;
      EXPECT_EQ(settings->max_bytes, 40'000u) << c.name;
    }
  }
}

TEST(LogFile, StartsAgainWhenTheNextLineWouldPassTheLimit) {
  auto logger = log::get("rotation");
  // The length of one formatted line of this message.
  std::size_t line_size;
  {
    // The stamp has a fixed width, so this length, newline included, also holds for the lines
    // logged later. It comes to 61 bytes: 39,939 existing bytes end at exactly 40,000 and stay,
    // while 39,990 would reach 40,051 and are dropped.
    Recorder recorder;
    logger->info("a line that is logged");
    line_size = recorder.out.str().size();
  }
  struct Case {
    const char* name;
    std::size_t existing;
    bool emptied;
  };
  const Case cases[] = {
      {"line fits exactly", 40'000 - line_size, false},
      {"one byte too many", 40'000 - line_size + 1, true},
      {"39,990 bytes before", 39'990, true},
      {"small file", 100, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::path file = dir.path / "logs" / "Orvu.log";
    fs::create_directories(file.parent_path());
    std::string before(c.existing, 'x');
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // install opens the file and takes its size.
    std::ofstream(file, std::ios::binary) << before;

    auto installed = install({file, 40'000, false});
    ASSERT_TRUE(installed.ok()) << c.name;
    logger->info("a line that is logged");
    // Without this the next case's line would also go to this file. `installed` still holds the
    // sink, so the read below passes only if the line was already flushed, not left for closing to
    // write.
    for (const auto& sink : installed.value()) log::remove_sink(sink);

    std::string after = read_file(file);
    // Has to be an ASSERT: a file shorter than one line would make the subtraction below wrap
    // around.
    ASSERT_EQ(after.size(), (c.emptied ? 0 : c.existing) + line_size) << c.name;
    EXPECT_EQ(after.substr(0, after.size() - line_size), c.emptied ? "" : before) << c.name;
    EXPECT_TRUE(after.ends_with("[INFO][rotation] a line that is logged\n")) << c.name;
    EXPECT_FALSE(fs::exists(dir.path / "logs" / "Orvu.1.log")) << c.name;  // no older file kept
  }
}

TEST(LogFile, CreatesItsFolderAndReportsAFileItCannotOpen) {
  TempDir dir;
  auto installed = install({dir.path / "a" / "b" / "Orvu.log", 40'000, false});
  ASSERT_TRUE(installed.ok());
  for (const auto& sink : installed.value()) log::remove_sink(sink);
  EXPECT_TRUE(fs::exists(dir.path / "a" / "b" / "Orvu.log"));

  // A regular file in the folder's place makes creating the folder fail whatever the user's
  // permissions. install then adds no sink, so there is none to remove.
  std::ofstream(dir.path / "blocker") << "a file where a folder should be";
  EXPECT_FALSE(install({dir.path / "blocker" / "Orvu.log", 40'000, false}).ok());
}

}  // namespace
}  // namespace notes_desktop_lib::platform::logging
