/*
 * Checks how settings.json is located, parsed, loaded and saved, using real files in temporary
 * folders. The parser tests feed text straight to the reader, the loading tests go through a file
 * and capture the log, and the saving tests share a fixture that builds a store on a path whose
 * folders do not exist yet. The save step hook lets tests count overlaps, kill a child process or
 * throw at a chosen point of a save. It is one global pointer, so it must be cleared before the
 * next test runs.
 */
#include "config/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/api_base_url.h"
#include "platform/log_recorder.h"

namespace config = notes_desktop_lib::config;
namespace fs = std::filesystem;
using notes_desktop_lib::error::SettingsError;
using notes_desktop_lib::platform::log::Recorder;

namespace {

// Gives each test its own folder and deletes it with everything inside when the object goes out of
// scope. Removal does not follow links, so targets outside the folder stay.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/orvu-settings-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty string, so a missing file and an empty one look the
// same here. Tests that care about the difference ask fs::exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the caller goes on. Existing content is truncated.
  std::ofstream(p, std::ios::binary) << text;
}

notes_desktop_lib::platform::url::Url address(const char* text) { return config::validate_api_base_url(text).value(); }

// Written in normal form, final slash included, so tests can compare it directly with href().
const char* const built_in = "https://api.orvunotes.example/";

TEST(SettingsPath, FollowsTheConfigurationFolderRules) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg, home, passwd;
    const char* expected;  // "" = no folder
  };
  // Each row sets the three sources in order of preference. In the last one "rel" is not absolute,
  // HOME is unset and the user database gives an empty text, which counts as no home, so no path
  // is expected.
  static const Case cases[] = {
      {"absolute XDG_CONFIG_HOME", "/x/conf", "/home/u", "/home/p", "/x/conf/app.id/settings.json"},
      {"relative XDG_CONFIG_HOME is ignored", "conf", "/home/u", "/home/p", "/home/u/.config/app.id/settings.json"},
      {"empty XDG_CONFIG_HOME is ignored", "", "/home/u", std::nullopt, "/home/u/.config/app.id/settings.json"},
      {"HOME", std::nullopt, "/home/u", "/home/p", "/home/u/.config/app.id/settings.json"},
      {"empty HOME falls back to the user database", std::nullopt, "", "/home/p", "/home/p/.config/app.id/settings.json"},
      {"unset HOME falls back to the user database", std::nullopt, std::nullopt, "/home/p", "/home/p/.config/app.id/settings.json"},
      {"no home at all", "rel", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    // The user database is passed as a function, so the test can supply its answer without
    // depending on the account that runs it.
    config::SettingsEnvironment env{c.xdg, c.home, [&] { return c.passwd; }};
    auto path = config::settings_path(env, "app.id");
    if (*c.expected) {
      ASSERT_TRUE(path) << c.name;
      EXPECT_EQ(path->string(), c.expected) << c.name;
    } else {
      EXPECT_FALSE(path) << c.name;
    }
  }
}

TEST(SettingsReader, ReadsObjectsAndArrays) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> address;
  };
  static const Case cases[] = {
      {"empty object", "{}", std::nullopt},
      {"empty array", "[]", std::nullopt},
      {"only other keys", R"({"theme": {"a": [1, 2.5e3, true, null]}, "x": "y"})", std::nullopt},
      {"null address", R"({"apiBaseUrl": null})", std::nullopt},
      {"address", R"({"apiBaseUrl": "https://h/"})", "https://h/"},
      {"address among other keys", R"({"a": 1, "apiBaseUrl": "https://h/", "b": [{}]})", "https://h/"},
      {"escaped key and value", R"({"apiBase\u0055rl": "https:\/\/h\u00e9/"})", "https://h\xC3\xA9/"},
      {"array with an address", R"(["https://h/"])", "https://h/"},
      {"array with null", "[null]", std::nullopt},
      {"white space around", " \t\r\n{}\n\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = config::read_settings_text(c.text);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.address) << c.name;
  }
}

TEST(SettingsReader, ErrorsNameTheProblemAndWhere) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  static const Case cases[] = {
      {"empty file", "", "EOF while parsing a value at line 1 column 0"},
      {"blank file", "  \n ", "EOF while parsing a value at line 2 column 1"},
      {"duplicate key", "{\n  \"apiBaseUrl\": null,\n  \"apiBaseUrl\": \"https://h/\"\n}",
       "duplicate field `apiBaseUrl` at line 3 column 15"},
      {"text after the value", "{} x", "trailing characters at line 1 column 4"},
      {"second document", "{}{}", "trailing characters at line 1 column 3"},
      {"string at the top", "\"https://h/\"", "invalid type: string \"https://h/\", expected struct Settings at line 1 column 1"},
      {"number at the top", "42", "invalid type: integer `42`, expected struct Settings at line 1 column 1"},
      {"wrong address type", "{\"apiBaseUrl\": 5}", "invalid type: integer `5`, expected a string at line 1 column 16"},
      {"address as a list", "{\"apiBaseUrl\": []}", "invalid type: sequence, expected a string at line 1 column 16"},
      {"two array elements", "[\"https://h/\", null]", "trailing characters at line 1 column 16"},
      {"unterminated object", "{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"trailing comma", "{\"a\": 1,}", "trailing comma at line 1 column 9"},
      {"bad literal", "{\"a\": nul}", "expected ident at line 1 column 10"},
      {"raw line break in a string", "{\"a\": \"x\ny\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"invalid UTF-8", "{\"apiBaseUrl\": \"\xFF\"}", "invalid unicode code point at line 1 column 17"},
  };
  for (const auto& c : cases) {
    auto r = config::read_settings_text(c.text);
    ASSERT_FALSE(r) << c.name;
    // The whole message is compared, so a change in wording or in position counting fails here.
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST(SettingsReader, DeepNestingIsAnErrorNotACrash) {
  // The nested arrays sit under a key that is not an address, so the depth limit must also hold
  // for values the reader merely skips. Recursing 100000 levels could exhaust the stack.
  std::string text = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  auto r = config::read_settings_text(text);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("recursion limit exceeded"), std::string::npos);
}

TEST(LoadSettings, ProblemsBecomeWarningsAndDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt = no file
    std::optional<std::string> address;
    const char* warning;  // "" = nothing logged
  };
  // The stored address has spaces around it and a final slash, and both are gone after loading, so
  // the loader normalises and does not just copy. Plain http passes for localhost but is refused
  // for example.com, with a different warning from the one for text that does not parse.
  static const Case cases[] = {
      {"missing file", std::nullopt, std::nullopt, ""},
      {"empty object", "{}", std::nullopt, ""},
      {"empty array", "[]", std::nullopt, ""},
      {"null address", "{\"apiBaseUrl\":null}", std::nullopt, ""},
      {"stored address in normal form", "{\"apiBaseUrl\":\" https://h.example/api/ \"}", "https://h.example/api", ""},
      {"array with an address", "[\"http://localhost:8080\"]", "http://localhost:8080/", ""},
      {"duplicate key", "{\"apiBaseUrl\":null,\"apiBaseUrl\":null}", std::nullopt, "ignoring corrupt settings file "},
      {"trailing text", "{} {}", std::nullopt, "ignoring corrupt settings file "},
      {"empty file", "", std::nullopt, "ignoring corrupt settings file "},
      {"invalid address", "{\"apiBaseUrl\":\"http://example.com\"}", std::nullopt, "ignoring invalid persisted api base url"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path path = dir.path() / "app.id" / "settings.json";
    if (c.content) write_file(path, *c.content);
    // Created before the load so that it is in place when the warning is logged, and fresh for
    // each row so that lines from earlier rows are not counted.
    Recorder recorder;
    config::Settings settings = config::load_settings(path);
    EXPECT_EQ(settings.api_base_url ? std::optional(settings.api_base_url->href()) : std::nullopt, c.address) << c.name;
    auto lines = recorder.lines();
    if (!*c.warning) {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << recorder.text();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].level, spdlog::level::warn) << c.name;
    EXPECT_EQ(lines[0].target, "notes_desktop_lib::config") << c.name;
    // rfind with position 0 matches only at the start, making this a prefix test. The rest of a
    // corrupt-file warning holds the temporary path, which changes with every run.
    EXPECT_EQ(lines[0].message.rfind(c.warning, 0), 0u) << c.name << ": " << lines[0].message;
    if (c.content) {
      EXPECT_EQ(read_file(path), *c.content) << c.name << ": loading must not rewrite the file";
    }
  }
}

TEST(LoadSettings, CorruptWarningNamesThePathAndPosition) {
  TempDir dir;
  fs::path path = dir.path() / "settings.json";
  write_file(path, "{\n  \"apiBaseUrl\": 1\n}");
  Recorder recorder;
  (void)config::load_settings(path);
  EXPECT_EQ(recorder.lines().at(0).message, "ignoring corrupt settings file " + path.string() +
                                                ": invalid type: integer `1`, expected a string at line 2 column 17");
}

TEST(LoadSettings, UnreadableFileWarns) {
  TempDir dir;
  fs::path path = dir.path() / "settings.json";
  fs::create_directories(path);  // a folder where the file should be
  Recorder recorder;
  config::Settings settings = config::load_settings(path);
  EXPECT_FALSE(settings.api_base_url);
  ASSERT_EQ(recorder.lines().size(), 1u);
  // Just the part before the system's own error text is compared.
  EXPECT_EQ(recorder.lines()[0].message.rfind("could not read settings file " + path.string() + ": ", 0), 0u)
      << recorder.lines()[0].message;
}

// A settings.json that is a link to a FIFO (whose open used to wait forever) or to /dev/zero
// (read without end), a device or an oversized file: the read-problem warning and the empty
// settings, at once. A file of exactly the limit is still read.
TEST(LoadSettings, StrangeFilesAreReadProblemsAndNeverWaitedOn) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  const std::string padded = R"({"apiBaseUrl": "https://self.example/"})";
  // The padding is white space that JSON allows after a value, so both files hold the same valid
  // settings and differ by one byte in length. Size alone decides which one is refused.
  write_file(dir.path() / "limit.json", padded + std::string(config::kMaxSettingsFileBytes - padded.size(), ' '));
  write_file(dir.path() / "over.json", padded + std::string(config::kMaxSettingsFileBytes + 1 - padded.size(), ' '));
  struct Case {
    const char* name;
    fs::path target;  // settings.json is a link to it
    const char* warning;  // null: read, with the override
  };
  const Case cases[] = {
      {"a FIFO", dir.path() / "fifo", "not a regular file"},
      {"/dev/zero", "/dev/zero", "not a regular file"},
      {"/dev/null", "/dev/null", "not a regular file"},
      {"one byte over 1 MiB", dir.path() / "over.json", "larger than 1048576 bytes"},
      {"exactly 1 MiB", dir.path() / "limit.json", nullptr},
  };
  for (const auto& c : cases) {
    fs::path path = dir.path() / "app.id" / "settings.json";
    fs::create_directories(path.parent_path());
    // Removes the link of the previous row, not its target. Without this, create_symlink would
    // throw because the name is taken.
    fs::remove(path);
    fs::create_symlink(c.target, path);
    Recorder recorder;
    config::Settings settings = config::load_settings(path);
    if (!c.warning) {
      ASSERT_TRUE(settings.api_base_url) << c.name;
      EXPECT_EQ(settings.api_base_url->href(), "https://self.example/") << c.name;
      EXPECT_TRUE(recorder.lines().empty()) << c.name;
      continue;
    }
    EXPECT_FALSE(settings.api_base_url) << c.name;
    ASSERT_EQ(recorder.lines().size(), 1u) << c.name;
    // Unlike the folder case above, the reason here is the loader's own fixed text, so the full
    // message can be compared.
    EXPECT_EQ(recorder.lines()[0].message, "could not read settings file " + path.string() + ": " + c.warning)
        << c.name;
  }
}

// GoogleTest builds a new fixture for each test, so no saved file carries over from one to the
// next.
class SaveSettings : public ::testing::Test {
 protected:
  fs::path path() const { return dir_.path() / "config" / "app.id" / "settings.json"; }
  // Returned by pointer because the store contains a mutex and cannot be moved. Nothing is written
  // here: the file and its folders appear with the first save or write_file.
  std::unique_ptr<config::SettingsStore> store(config::Settings settings = {}) {
    return std::make_unique<config::SettingsStore>(address(built_in), std::move(settings), path());
  }
  // Folds the address and its origin into one string, so a single comparison checks both. An
  // override equal to the built-in address lacks the suffix, and a refused read gives "error".
  static std::string effective(const config::SettingsStore& s) {
    auto e = config::current_api_base_url(s);
    return e ? e->url.href() + (e->is_built_in ? " (built-in)" : "") : "error";
  }
  // Runs even when a failed assertion ends the test early, so a hook that throws or counts cannot
  // reach the next test.
  void TearDown() override { config::save_step_hook = nullptr; }
  TempDir dir_;
};

TEST_F(SaveSettings, SetWritesPrettyJsonAndResetWritesAnEmptyObject) {
  auto s = store();
  EXPECT_EQ(effective(*s), std::string(built_in) + " (built-in)");

  ASSERT_TRUE(config::save_settings(*s, address("https://self.example/notes/")));
  EXPECT_EQ(read_file(path()), "{\n  \"apiBaseUrl\": \"https://self.example/notes\"\n}");
  EXPECT_EQ(effective(*s), "https://self.example/notes");
  EXPECT_FALSE(fs::exists(path().string() + ".tmp"));
  EXPECT_FALSE(fs::exists(path().parent_path() / "settings.json.tmp"));

  // The saved file reads back as the same override.
  EXPECT_EQ(config::load_settings(path()).api_base_url->href(), "https://self.example/notes");

  ASSERT_TRUE(config::save_settings(*s, std::nullopt));
  // A reset keeps the file and writes an object without the key, not a null address.
  EXPECT_EQ(read_file(path()), "{}");
  EXPECT_EQ(effective(*s), std::string(built_in) + " (built-in)");

  // The built-in address stored as an override still counts as one.
  ASSERT_TRUE(config::save_settings(*s, address(built_in)));
  EXPECT_EQ(effective(*s), built_in);
}

// A link planted at settings.json.tmp is replaced, never followed: the file it points to
// keeps its text, and the settings land in settings.json.
TEST_F(SaveSettings, ALinkPlantedAtTheTemporaryNameIsNotWrittenThrough) {
  auto s = store();
  const fs::path victim = dir_.path() / "victim";
  write_file(victim, "keep");
  fs::create_directories(path().parent_path());
  fs::create_symlink(victim, path().parent_path() / "settings.json.tmp");
  ASSERT_TRUE(config::save_settings(*s, address("https://self.example/")));
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(read_file(path()), "{\n  \"apiBaseUrl\": \"https://self.example/\"\n}");
  // symlink_status looks at the link itself. A plain exists would follow it and could report on
  // the target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path().parent_path() / "settings.json.tmp")));
}

TEST_F(SaveSettings, UnwritableFolderFailsWithWriteAndChangesNothing) {
  // Root ignores permission bits, so block the writes by what is in the way instead.
  auto s = store(config::Settings{address("https://old.example/")});
  write_file(path(), "{\n  \"apiBaseUrl\": \"https://old.example/\"\n}");
  // A folder at the temporary name makes creating the file fail, so the save stops before the
  // rename and settings.json is never touched.
  fs::create_directories(path().parent_path() / "settings.json.tmp");

  auto result = config::save_settings(*s, address("https://new.example/"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SettingsError::Kind::Write);
  EXPECT_EQ(result.error().path, path().string());
  // This is the system's text for EISDIR, which shows that the cause is passed on in the error and
  // not replaced by a general message.
  EXPECT_NE(result.error().detail.find("Is a directory"), std::string::npos) << result.error().detail;
  EXPECT_EQ(read_file(path()), "{\n  \"apiBaseUrl\": \"https://old.example/\"\n}");
  EXPECT_EQ(effective(*s), "https://old.example/");

  // A folder that cannot be created at all.
  TempDir other;
  // With a plain file named config in the path, the folders below it cannot be made, so this save
  // fails one step earlier than the one above, yet reports the same kind.
  write_file(other.path() / "config", "a file, not a folder");
  config::SettingsStore blocked(address(built_in), {}, other.path() / "config" / "app.id" / "settings.json");
  auto reset = config::save_settings(blocked, std::nullopt);
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().kind, SettingsError::Kind::Write);
  EXPECT_EQ(reset.error().path, (other.path() / "config" / "app.id" / "settings.json").string());
  EXPECT_EQ(effective(blocked), std::string(built_in) + " (built-in)");
}

// These live outside the test because the hook is a plain function pointer, and a lambda converts
// to one only if it captures nothing.
std::atomic<int> saves_inside{0};
std::atomic<int> overlaps{0};

TEST_F(SaveSettings, ConcurrentSetAndResetRunOneAfterTheOther) {
  config::save_step_hook = [](config::SaveStep step) {
    // FolderReady is the first step and Renamed the last, so the counter is above zero while a
    // save is between them. If a second save got in, fetch_add would return 1 instead of 0 and an
    // overlap would be recorded.
    if (step == config::SaveStep::FolderReady && saves_inside.fetch_add(1) != 0) ++overlaps;
    if (step == config::SaveStep::Renamed) --saves_inside;
  };
  auto s = store();
  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0};
  const std::string with = "{\n  \"apiBaseUrl\": \"https://self.example/\"\n}";
  std::thread setter([&] {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(config::save_settings(*s, address("https://self.example/")));
  });
  std::thread resetter([&] {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(config::save_settings(*s, std::nullopt));
  });
  std::thread reader([&] {
    while (!done) {
      auto e = config::current_api_base_url(*s);
      // The flag must fit the address: built-in with the built-in address, or override with the
      // saved one. A read that mixed the two states would be counted as bad.
      if (!e || (e->is_built_in ? e->url.href() != built_in : e->url.href() != "https://self.example/")) ++bad_reads;
    }
  });
  setter.join();
  resetter.join();
  // Set after both writers have finished, so the reader keeps polling through all 100 saves.
  done = true;
  reader.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  // Memory and file agree after the last save, whichever it was.
  auto e = config::current_api_base_url(*s);
  ASSERT_TRUE(e);
  // The order of the last two saves is not fixed, so the expected text is chosen from what memory
  // says. Equal results show that file and memory were updated under the same lock.
  EXPECT_EQ(read_file(path()), e->is_built_in ? "{}" : with);
}

TEST_F(SaveSettings, KilledAtAnyStepLeavesTheOldOrTheNewFile) {
  const std::string old_text = "{\n  \"apiBaseUrl\": \"https://old.example/\"\n}";
  const std::string new_text = "{\n  \"apiBaseUrl\": \"https://new.example/with/a/longer/path\"\n}";
  // Static so that the captureless hook can read it. The child gets its own copy of the value at
  // the fork, which is why it is set before.
  static config::SaveStep kill_at;
  for (auto step : {config::SaveStep::FolderReady, config::SaveStep::TempOpened, config::SaveStep::HalfWritten,
                    config::SaveStep::Written, config::SaveStep::Synced, config::SaveStep::Closed,
                    config::SaveStep::Renamed}) {
    // Puts the old text back for each round. The temporary file of a killed round stays, so later
    // rounds also save over a leftover.
    write_file(path(), old_text);
    kill_at = step;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Installed in the child alone, so the parent's hook stays null and its own save further
      // down runs to the end.
      config::save_step_hook = [](config::SaveStep s) {
        // SIGKILL cannot be caught and runs no destructors, so the child stops exactly at this
        // step with nothing tidied up.
        if (s == kill_at) raise(SIGKILL);
      };
      config::SettingsStore s(address(built_in), {}, path());
      (void)config::save_settings(s, address("https://new.example/with/a/longer/path/"));
      // Reached if the kill step never came, which the parent then notices as a missing signal.
      // Returning instead would run the fixture's teardown in the child and delete the folder the
      // parent still reads.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << static_cast<int>(step);
    std::string left = read_file(path());
    EXPECT_TRUE(left == old_text || left == new_text) << "step " << static_cast<int>(step) << ": " << left;
    // The new text may show at Renamed and at no earlier step, since until then it exists only
    // under the temporary name.
    EXPECT_EQ(left == new_text, step == config::SaveStep::Renamed) << static_cast<int>(step);
  }
  // A temporary file left by a killed save is truncated by the next one.
  write_file(path().parent_path() / "settings.json.tmp", std::string(4096, 'x'));
  auto s = store();
  ASSERT_TRUE(config::save_settings(*s, std::nullopt));
  // The leftover was 4096 characters long and the new text is two, so any old bytes kept would
  // show up behind the braces.
  EXPECT_EQ(read_file(path()), "{}");
}

TEST_F(SaveSettings, AWriterThatFailsPoisonsBothPaths) {
  auto s = store();
  config::save_step_hook = [](config::SaveStep step) {
    // Thrown with the text written but not yet renamed. It unwinds through the write lock's guard,
    // which marks the store as poisoned.
    if (step == config::SaveStep::Written) throw std::runtime_error("writer died");
  };
  EXPECT_THROW((void)config::save_settings(*s, address("https://self.example/")), std::runtime_error);
  // Cleared so that the save below is refused by the store's own flag and not by a second throw.
  config::save_step_hook = nullptr;

  // Reads are refused too, although the address in memory was not changed by the failed save.
  auto read = config::current_api_base_url(*s);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, SettingsError::Kind::Poisoned);
  auto write = config::save_settings(*s, std::nullopt);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().kind, SettingsError::Kind::Poisoned);
}

}  // namespace
