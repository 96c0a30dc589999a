/*
 * Runs the server-address commands against a real settings file in a temporary folder, with a
 * recorded list of events in place of the windows. The tests build a state, call a command and
 * then check its answer, the text of the file and the events sent. The event list lives as long as
 * the process, so the set-up empties it and clears its failure flag before each test. Two tests
 * also record the log, for details that the answer leaves out.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "config/api_base_url.h"
#include "ipc/app_state.h"
#include "ipc/commands.h"
#include "ipc/events.h"
#include "platform/log_recorder.h"

namespace ipc = notes_desktop_lib::ipc;
namespace config = notes_desktop_lib::config;
namespace fs = std::filesystem;
using notes_desktop_lib::error::IpcErrorKind;
using notes_desktop_lib::platform::Json;

namespace {

// Already in normal form, final slash included, so tests can compare it directly with the
// effective address.
const char* const built_in = "https://api.orvunotes.example/";

struct Emitted {
  std::string name;
  Json payload;
};

// Events go to this list instead of the windows; `fail` makes the next emits fail.
struct EventLog {
  std::mutex mutex;
  std::vector<Emitted> emitted;
  bool fail = false;
};
// The static is built on first use and lives until the process ends, so the handler mounted in the
// set-up needs no capture and cannot outlive it.
EventLog& event_log() {
  static EventLog log;
  return log;
}

class ServerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orvu-server-XXXXXX";
    dir_ = mkdtemp(pattern);
    auto& registry = ipc::events();
    // The registry may still hold the events from an earlier test, so they are registered only
    // when absent.
    if (!registry.is_registered("app-info-changed")) ipc::register_events(registry);
    registry.mount([](std::string_view name, const Json& payload) -> notes_desktop_lib::Result<void, std::string> {
      std::lock_guard lock(event_log().mutex);
      // Returns before recording, so a failed emit leaves no entry in the list.
      if (event_log().fail) return notes_desktop_lib::Err(std::string("no application is running"));
      event_log().emitted.push_back({std::string(name), payload});
      return notes_desktop_lib::Ok{};
    });
    std::lock_guard lock(event_log().mutex);
    event_log().emitted.clear();
    event_log().fail = false;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only `dir_` exists at the start, so a successful save also shows that the parent folder gets
  // created.
  fs::path settings_path() const { return dir_ / "app.orvunotes.desktop" / "settings.json"; }

  // Without a Secret Service here; the shell tests run with a real one.
  std::unique_ptr<ipc::AppState> state(config::Settings settings = {}) {
    auto store = ipc::SecureStore::unavailable("app.orvunotes.desktop", "no Secret Service on the bus");
    return std::make_unique<ipc::AppState>("Orvu", "1.4.1", std::vector<std::string>{"orvu"},
                                           config::validate_api_base_url(built_in).value(), std::move(settings),
                                           settings_path(), store);
  }

  // Returns a copy made under the lock, so tests can look through it without holding the mutex.
  static std::vector<Emitted> emitted() {
    std::lock_guard lock(event_log().mutex);
    return event_log().emitted;
  }
  // A missing file reads as a marker text, which keeps "nothing was saved" apart from the `{}` of
  // saved settings without an override.
  std::string file() const {
    std::ifstream in(settings_path());
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<no file>";
  }

  fs::path dir_;
};

TEST_F(ServerCommands, AppInfoTellsTheFixedFactsAndTheEffectiveServer) {
  auto s = state();
  auto info = ipc::app_info(*s);
  ASSERT_TRUE(info);
  // Ordered JSON keeps the members as they were inserted, so the dumped text pins their order as
  // well as their values.
  nlohmann::ordered_json wire = *info;
  EXPECT_EQ(wire.dump(),
            R"({"productName":"Orvu","version":"1.4.1","platform":"linux","deepLinkSchemes":["orvu"],)"
            R"("apiBaseUrl":"https://api.orvunotes.example/","apiBaseUrlIsDefault":true,)"
            R"("secureStorageAvailable":false,"windowChrome":{"titleBar":"native","backdrop":"none","settings":"window"}})");
  EXPECT_TRUE(emitted().empty());
}

TEST_F(ServerCommands, SetAnswersTheNormalFormAndTellsEveryWindow) {
  auto s = state();
  // The outer spaces go, the host becomes lower case and the slashes at the end of the path are
  // dropped.
  auto info = ipc::set_api_base_url(*s, "  https://Notes.Self.example/api//  ");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->api_base_url, "https://notes.self.example/api");
  EXPECT_FALSE(info->api_base_url_is_default);
  EXPECT_EQ(file(), "{\n  \"apiBaseUrl\": \"https://notes.self.example/api\"\n}");
  auto events = emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "app-info-changed");
  EXPECT_EQ(events[0].payload["apiBaseUrl"], "https://notes.self.example/api");
  EXPECT_EQ(events[0].payload["apiBaseUrlIsDefault"], false);

  // The built-in address set explicitly is an override like any other.
  auto same = ipc::set_api_base_url(*s, built_in);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->api_base_url_is_default);
  // The count runs over the whole test: one event from the first call and one from this one.
  EXPECT_EQ(emitted().size(), 2u);
}

TEST_F(ServerCommands, InvalidAddressChangesNothing) {
  auto s = state();
  struct Case {
    std::string url;
    const char* message;
  };
  // A 10 MB address would be saved, sent to every window and used as the secret-store user.
  const Case cases[] = {
      {"http://notes.example.com", "plain http is only allowed for localhost, use https"},
      {"https://notes.example.com/" + std::string(10'000'000, 'a'), "the url is longer than 8 KiB"},
  };
  // The cases share one state, so each refusal must leave it as it was: no file, the built-in
  // address and no event.
  for (const auto& c : cases) {
    auto refused = ipc::set_api_base_url(*s, c.url);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, IpcErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message, c.message);
    EXPECT_EQ(file(), "<no file>");
    EXPECT_EQ(ipc::app_info(*s)->api_base_url, built_in);
    EXPECT_TRUE(emitted().empty());
  }
}

TEST_F(ServerCommands, ResetRewritesTheFileEvenWithoutAnOverride) {
  auto s = state();
  auto info = ipc::reset_api_base_url(*s);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->api_base_url_is_default);
  EXPECT_EQ(info->api_base_url, built_in);
  // Without an override the key is left out of the file, not written as null.
  EXPECT_EQ(file(), "{}");
  ASSERT_EQ(emitted().size(), 1u);
  EXPECT_EQ(emitted()[0].payload["apiBaseUrlIsDefault"], true);
}

TEST_F(ServerCommands, UnwritableFolderAnswersInternalAndKeepsTheOldServer) {
  auto s = state(config::Settings{config::validate_api_base_url("https://old.example/").value()});
  // A folder with the temporary file's name cannot be opened for writing as a file. Unlike removed
  // permissions, this stops the root user too.
  fs::create_directories(settings_path().parent_path() / "settings.json.tmp");  // in the way
  notes_desktop_lib::platform::log::Recorder recorder;
  // The braces run both commands before the loop body starts, so the reset is tried right after
  // the failed set.
  for (auto result : {ipc::set_api_base_url(*s, "https://new.example/"), ipc::reset_api_base_url(*s)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, IpcErrorKind::Internal);
    EXPECT_EQ(result.error().message, "could not write settings to " + settings_path().string());
  }
  // The failed saves must leave the address in memory alone as well, or it would differ from the
  // one last saved.
  EXPECT_EQ(ipc::app_info(*s)->api_base_url, "https://old.example/");
  EXPECT_TRUE(emitted().empty());
  // The system error is in the log, not in the answer.
  EXPECT_NE(recorder.text().find("Is a directory"), std::string::npos) << recorder.text();
}

TEST_F(ServerCommands, FailedBroadcastIsOnlyAWarning) {
  auto s = state();
  {
    // The inner scope frees the mutex before the command runs. The mounted handler locks the same
    // mutex, and one thread must not lock a `std::mutex` twice.
    std::lock_guard lock(event_log().mutex);
    event_log().fail = true;
  }
  notes_desktop_lib::platform::log::Recorder recorder;
  auto info = ipc::set_api_base_url(*s, "https://self.example");
  // The address is already saved when the broadcast fails, so the command still succeeds.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->api_base_url, "https://self.example/");
  auto lines = recorder.lines();
  ASSERT_EQ(lines.size(), 1u) << recorder.text();
  EXPECT_EQ(lines[0].level, spdlog::level::warn);
  EXPECT_EQ(lines[0].target, "notes_desktop_lib::ipc");
  EXPECT_EQ(lines[0].message, "could not broadcast app info: no application is running");
}

}  // namespace
