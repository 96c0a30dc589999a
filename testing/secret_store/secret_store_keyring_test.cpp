// The session-token store against a real Secret Service (run by with-bus.sh): Keyring* tests on
// a bus with an unlocked gnome-keyring, AliasRefused* tests with that service behind a bus that
// refuses its ReadAlias method, NoService* tests on a bus without any service.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/settings.h"
#include "error/await_reply.h"
#include "ipc/app_state.h"
#include "ipc/secure_store.h"
#include "platform/log_recorder.h"
#include "platform/url.h"

namespace notes_desktop_lib::ipc {
namespace {

using Kind = SecureStorageError::Kind;
constexpr const char* kService = "app.orvunotes.desktop";

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

const SecureStore& store() {
  static const SecureStore s = SecureStore::probe(kService);
  return s;
}

// What the command does for session_token_set: rules first, then the store.
Result<void, SecureStorageError> set_token(const std::string& address, const std::string& token) {
  auto valid = validate_session_token(token);
  if (!valid) return Err(std::move(valid).error());
  return write_session_token(store(), address, *valid);
}

config::SettingsStore settings_for(const char* server) {
  return config::SettingsStore(*platform::url::parse(server), config::Settings{}, "/nonexistent/settings.json");
}

std::optional<std::string> get_ok(const std::string& address) {
  auto r = read_session_token(store(), address);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : std::nullopt;
}

TEST(Keyring, ProbeOpensTheService) {
  ASSERT_TRUE(store().available()) << store().unavailable_reason();
}

TEST(Keyring, LongestTokenRoundTripsAndOneMoreByteLeavesItInPlace) {
  const std::string address = "https://api.orvunotes.app/";
  const std::string longest(8192, 'k');
  ASSERT_TRUE(set_token(address, longest).ok());
  EXPECT_EQ(get_ok(address), longest);

  auto refused = set_token(address, longest + "k");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, Kind::InvalidToken);
  EXPECT_EQ(refused.error().message(), "invalid session token: token is longer than 8 KiB");
  EXPECT_EQ(get_ok(address), longest);

  auto spaced = set_token(address, "a b");
  ASSERT_FALSE(spaced.ok());
  EXPECT_EQ(spaced.error().message(),
            "invalid session token: token contains whitespace, control or non-ascii characters");
  EXPECT_EQ(get_ok(address), longest);
}

TEST(Keyring, AbsentEntryReadsAsNullAndClearsAsSuccess) {
  const std::string address = "https://never-signed-in.example/";
  EXPECT_EQ(get_ok(address), std::nullopt);
  EXPECT_TRUE(delete_session_token(store(), address).ok());
  ASSERT_TRUE(set_token(address, "t0").ok());
  EXPECT_TRUE(delete_session_token(store(), address).ok());
  EXPECT_EQ(get_ok(address), std::nullopt);
}

TEST(Keyring, NewItemCarriesTheAttributesAndLabel) {
  const std::string address = "http://localhost:8787/";
  ASSERT_TRUE(set_token(address, "first").ok());
  ASSERT_TRUE(set_token(address, "second").ok());  // replaces, no second item
  const std::string listing =
      run(std::string("secret-tool search --all service ") + kService + " username session@" + address + " 2>&1");
  EXPECT_NE(listing.find("label = keyring:session@http://localhost:8787/@app.orvunotes.desktop"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("secret = second"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("secret = first"), std::string::npos) << listing;
  EXPECT_EQ(get_ok(address), "second");
}

TEST(Keyring, ForeignSecretThatBreaksTheRulesIsInvalidInput) {
  const std::string address = "https://foreign.example/";
  // Another program stored a secret with a space in our entry.
  run(std::string("printf 'has space' | secret-tool store --label=other service ") + kService +
      " username session@" + address);
  auto r = read_session_token(store(), address);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, Kind::InvalidToken);
  EXPECT_EQ(r.error().message(),
            "invalid session token: token contains whitespace, control or non-ascii characters");
}

TEST(Keyring, EachServerKeepsItsOwnToken) {
  const std::string a = "https://a.example/";
  const std::string b = "https://b.example/base";
  ASSERT_TRUE(set_token(a, "token-a").ok());
  EXPECT_EQ(get_ok(b), std::nullopt);
  ASSERT_TRUE(set_token(b, "token-b").ok());
  EXPECT_EQ(get_ok(a), "token-a");
  ASSERT_TRUE(delete_session_token(store(), b).ok());
  EXPECT_EQ(get_ok(a), "token-a");
}

// The command bodies answer through a Reply from the blocking pool; these wait for it.
Result<std::optional<std::string>, error::IpcError> command_get(const config::SettingsStore& settings) {
  return error::await_reply<std::optional<std::string>>([&](auto reply) { get_session_token(store(), settings, reply); });
}
Result<void, error::IpcError> command_set(const config::SettingsStore& settings, std::string token) {
  return error::await_reply<void>([&](auto reply) { set_session_token(store(), settings, std::move(token), reply); });
}
Result<void, error::IpcError> command_clear(const config::SettingsStore& settings) {
  return error::await_reply<void>([&](auto reply) { clear_session_token(store(), settings, reply); });
}

// The commands as the page calls them: the server's address from the settings, the store on
// the blocking pool, errors as the page receives them; the token never reaches the log.
TEST(Keyring, CommandsAnswerThePageAndNeverLogTheToken) {
  platform::log::Recorder log;
  auto settings = settings_for("http://localhost:9999");
  const std::string token = "eyJ0b2tlbiI6IlRPUFNFQ1JFVCJ9";
  ASSERT_TRUE(command_set(settings, token).ok());
  auto got = command_get(settings);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, token);
  // The entry is the normalised address's.
  EXPECT_EQ(get_ok("http://localhost:9999/"), token);

  auto refused = command_set(settings, token + " tail");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            error::IpcError::invalid_input(
                "invalid session token: token contains whitespace, control or non-ascii characters"));
  ASSERT_TRUE(command_clear(settings).ok());
  got = command_get(settings);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, std::nullopt);
  EXPECT_EQ(log.text().find("TOPSECRET"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find(token), std::string::npos) << log.text();
}

// Many session-token commands at once, as two windows and a reconnecting page may issue them:
// every call answers, none fails, and each entry behaves as if its calls ran one after another.
TEST(Keyring, ConcurrentCommandsAnswerAsIfRunOneAtATime) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  std::mutex failures_lock;
  std::vector<std::string> failures;
  auto fail = [&](std::string what) {
    std::lock_guard lock(failures_lock);
    failures.push_back(std::move(what));
  };
  auto text = [](const std::optional<std::string>& token) { return token.value_or("null"); };

  // Every thread sets, reads and clears the entry of one shared server, interleaved with the
  // others, and between those works on a server of its own, where it must read exactly what
  // it last wrote.
  const std::string shared_server = "https://shared.example/";
  auto shared = settings_for(shared_server.c_str());
  auto is_shared_token = [](const std::string& token) { return token.rfind("shared-", 0) == 0; };

  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string server = "https://server-" + std::to_string(t) + ".example/";
      auto own = settings_for(server.c_str());
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        const std::string suffix = std::to_string(t) + "-" + std::to_string(round);
        const std::string at = "thread " + std::to_string(t) + " round " + std::to_string(round) + ": ";
        if (auto r = command_set(shared, "shared-" + suffix); !r) fail(at + "shared set: " + r.error().message);
        if (auto r = command_set(own, "own-" + suffix); !r) fail(at + "own set: " + r.error().message);
        if (auto r = command_get(shared); !r) {
          fail(at + "shared get: " + r.error().message);
        } else if (r->has_value() && !is_shared_token(**r)) {
          fail(at + "shared get answered " + **r);
        }
        if (auto r = command_get(own); !r) {
          fail(at + "own get: " + r.error().message);
        } else if (*r != "own-" + suffix) {
          fail(at + "own get answered " + text(*r) + " after storing own-" + suffix);
        }
        if (auto r = command_clear(shared); !r) fail(at + "shared clear: " + r.error().message);
        if (round % 2 == 1) {
          if (auto r = command_clear(own); !r) fail(at + "own clear: " + r.error().message);
          if (auto r = command_get(own); !r) {
            fail(at + "own get after clear: " + r.error().message);
          } else if (r->has_value()) {
            fail(at + "own get after clear answered " + **r);
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) ADD_FAILURE() << failure;

  // Afterwards the shared entry is one item again, holding the last token written.
  ASSERT_TRUE(command_set(shared, "shared-last").ok());
  ASSERT_TRUE(command_set(shared, "shared-final").ok());
  const std::string listing =
      run(std::string("secret-tool search --all service ") + kService + " username session@" + shared_server + " 2>&1");
  std::size_t items = 0;
  for (auto at = listing.find("label = "); at != std::string::npos; at = listing.find("label = ", at + 1)) ++items;
  EXPECT_EQ(items, 1u) << listing;
  auto last = command_get(shared);
  ASSERT_TRUE(last.ok()) << last.error().message;
  EXPECT_EQ(*last, "shared-final");
}

bool login_collection_locked() {
  return run("gdbus call --session --dest org.freedesktop.secrets --object-path "
             "/org/freedesktop/secrets/collection/login --method org.freedesktop.DBus.Properties.Get "
             "org.freedesktop.Secret.Collection Locked 2>&1")
             .find("true") != std::string::npos;
}

// Last: the collection cannot be unlocked again without a prompt. There is no display, so an
// unlock attempt is dismissed and the collection stays locked.
TEST(KeyringLocked, AbsentEntryIsNullWithoutPromptAndAStoredOneIsDenied) {
  const std::string stored = "https://stored.example/";
  const std::string fresh = "https://fresh.example/";
  ASSERT_TRUE(set_token(stored, "kept").ok());
  const std::string locked = run(
      "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
      "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" 2>&1");
  ASSERT_NE(locked.find("/org/freedesktop/secrets/collection/login"), std::string::npos) << locked;
  ASSERT_TRUE(login_collection_locked());

  // A signed-out user's start: no entry is found even in the locked collection, so the
  // answers are "no token" and "cleared", and nothing asks to unlock it.
  auto fresh_get = read_session_token(store(), fresh);
  ASSERT_TRUE(fresh_get.ok()) << fresh_get.error().message();
  EXPECT_EQ(*fresh_get, std::nullopt);
  auto fresh_clear = delete_session_token(store(), fresh);
  EXPECT_TRUE(fresh_clear.ok()) << fresh_clear.error().message();
  auto fresh_command = command_get(settings_for("https://fresh.example/"));
  ASSERT_TRUE(fresh_command.ok()) << fresh_command.error().message;
  EXPECT_EQ(*fresh_command, std::nullopt);
  ASSERT_TRUE(command_clear(settings_for("https://fresh.example/")).ok());
  EXPECT_TRUE(login_collection_locked()) << "an unlock was attempted";

  // Storing needs the collection open, and an entry that exists cannot be read or deleted.
  const std::string denied = "secure storage is locked or access was denied";
  auto fresh_set = write_session_token(store(), fresh, "new");
  auto get = read_session_token(store(), stored);
  auto set = write_session_token(store(), stored, "new");
  auto clear = delete_session_token(store(), stored);
  ASSERT_FALSE(fresh_set.ok());
  ASSERT_FALSE(get.ok());
  ASSERT_FALSE(set.ok());
  ASSERT_FALSE(clear.ok());
  for (const auto* e : {&fresh_set.error(), &get.error(), &set.error(), &clear.error()}) {
    EXPECT_EQ(e->kind, Kind::Denied) << e->message();
    EXPECT_EQ(e->message(), denied);
  }
  auto command = command_get(settings_for("https://stored.example/"));
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error(), error::IpcError::make(error::IpcErrorKind::SecureStorageDenied, denied));
  auto cleared = command_clear(settings_for("https://stored.example/"));
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), error::IpcError::make(error::IpcErrorKind::SecureStorageDenied, denied));
}

TEST(NoService, EveryOperationAnswersUnavailableWithTheProbeReason) {
  ASSERT_FALSE(store().available());
  const std::string& reason = store().unavailable_reason();
  EXPECT_FALSE(reason.empty());
  const std::string expected = "secure storage is unavailable: " + reason;
  const std::string address = "https://api.orvunotes.app/";
  auto get = read_session_token(store(), address);
  auto set = write_session_token(store(), address, "t");
  auto clear = delete_session_token(store(), address);
  for (const auto* e : {&get.error(), &set.error(), &clear.error()}) {
    EXPECT_EQ(e->kind, Kind::Unavailable);
    EXPECT_EQ(e->message(), expected);
  }
  platform::log::Recorder log;
  auto settings = settings_for("https://api.orvunotes.app/");
  auto command = command_get(settings);
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error(), error::IpcError::make(error::IpcErrorKind::SecureStorageUnavailable, expected));
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

// The state the setup step assembles from what it probed.
TEST(NoService, AppInfoReportsSecureStorageUnavailable) {
  AppState state("Orvu", "1.4.1", {"orvu"}, *platform::url::parse("https://api.orvunotes.app/"), config::Settings{},
                 "/nonexistent/settings.json", SecureStore::probe(kService));
  auto info = build_app_info(state);
  ASSERT_TRUE(info.ok());
  EXPECT_FALSE(info->secure_storage_available);
  EXPECT_EQ(nlohmann::ordered_json(*info)["secureStorageAvailable"], false);
}

// Storing looks for the default collection first; when the service fails there, the failure
// is the answer. Reading and deleting an entry that the search does not find need no
// collection at all.
TEST(AliasRefused, AFailureWhileLookingForTheCollectionFailsTheWrite) {
  ASSERT_TRUE(store().available()) << store().unavailable_reason();
  const std::string address = "https://api.orvunotes.app/";
  auto set = write_session_token(store(), address, "t");
  ASSERT_FALSE(set.ok());
  // The bus refused the call: refused access.
  const std::string denied = "secure storage is locked or access was denied";
  EXPECT_EQ(set.error().kind, Kind::Denied) << set.error().message();
  EXPECT_EQ(set.error().message(), denied);
  auto settings = settings_for("https://api.orvunotes.app/");
  auto command = command_set(settings, "t");
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error(), error::IpcError::make(error::IpcErrorKind::SecureStorageDenied, denied));

  auto get = read_session_token(store(), address);
  ASSERT_TRUE(get.ok()) << get.error().message();
  EXPECT_EQ(*get, std::nullopt);
  EXPECT_TRUE(delete_session_token(store(), address).ok());
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
