// The dispatcher: which names it takes, that every taken call is answered exactly once from a
// task, and the refusals of argument reading as the page receives them.
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/descriptions.h"
#include "ipc/invoke_handler.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace notes_desktop_lib::ipc {
namespace {

using platform::Json;

// What the responder was given: `ok` is false for a refusal, whose `value` is then the message as
// a JSON string in these tests.
struct Answer {
  bool ok;
  Json value;
};

// A call whose answers are collected; `wait` gives the first one.
struct RecordedCall {
  platform::Invoke invoke;
  // Promise and counter are shared with the responder's callback, so an answer that arrives after
  // this object is gone still finds them alive.
  std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
  // Atomic because answers come from the runtime's threads while the test thread reads the count.
  std::shared_ptr<std::atomic<int>> answers = std::make_shared<std::atomic<int>>(0);
  // Must stay declared below `promise`: members are initialised in declaration order, and this
  // initialiser uses it. A promise gives out its future only once.
  std::future<Answer> future = promise->get_future();

  RecordedCall(std::string command, Json args, std::string label = "main") {
    invoke.command = std::move(command);
    invoke.args = std::move(args);
    invoke.window_label = std::move(label);
    // The callback captures copies of the two shared pointers and not `this`, so it does not
    // depend on where the RecordedCall lives or for how long.
    invoke.responder = platform::Responder([promise = promise, answers = answers](bool ok, Json value) {
      // fetch_add returns the count before the increment, so only the first answer sees 0 and sets
      // the promise; setting it twice would throw. Later answers still raise the count, which is
      // how the tests detect a double answer.
      if (answers->fetch_add(1) == 0) promise->set_value({ok, std::move(value)});
    });
  }

  // May be called once per call, since get() moves the answer out and leaves the future without a
  // state.
  Answer wait() {
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << invoke.command;
    return future.get();
  }
};

// For listed names only: a name the handler gives back is never answered, so there would be
// nothing to wait for.
Answer dispatch(std::string command, Json args, std::string label = "main") {
  RecordedCall call(std::move(command), std::move(args), std::move(label));
  EXPECT_TRUE(invoke_handler(call.invoke));
  return call.wait();
}

// Comparing the two sequences checks order as well as content. The fixed count catches a command
// added to or dropped from the list itself, which the comparison alone would let pass if the
// dispatcher followed.
TEST(Dispatch, KnowsExactlyTheCommandList) {
  std::vector<std::string_view> listed;
  for (const auto& command : export_commands()) listed.push_back(command.name);
  EXPECT_EQ(dispatched_commands(), listed);
  EXPECT_EQ(listed.size(), 11u);
}

// The names are near misses of real ones: other case, a trailing space or underscore, one letter
// short ("app_inf"), one too many ("app_infos"), a hyphen for an underscore, as well as the empty
// and an overlong name.
TEST(Dispatch, UnknownAndCaseChangedNamesAreGivenBackUnanswered) {
  for (const char* name : {"", "App_info", "APP_INFO", "app_info ", "app_inf", "app_infos", "session_token_GET",
                           "take_pending_deep_links_", "plugin:event|emit", "open-settings",
                           "a_name_much_longer_than_any_command"}) {
    RecordedCall call(name, Json::object());
    EXPECT_FALSE(invoke_handler(call.invoke)) << name;
    EXPECT_EQ(call.invoke.command, name) << "the call is left as it came";
    // A zero timeout only polls: the future must still be pending when the handler has returned
    // false.
    EXPECT_EQ(call.future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << name;
  }
}

// Without arguments every command that takes some is refused naming its first described key,
// and every other is refused for the missing application state (this process registers none),
// so no body runs here. Each call is answered exactly once.
TEST(Dispatch, EveryCommandReadsItsDescribedArgumentsFirstAndAnswersOnce) {
  for (const auto& command : export_commands()) {
    if (command.name == "open_settings") continue;  // needs neither: its body would run
    RecordedCall call(std::string(command.name), Json::object());
    ASSERT_TRUE(invoke_handler(call.invoke)) << command.name;
    auto answer = call.wait();
    EXPECT_FALSE(answer.ok) << command.name;
    // The message shows which check comes first. `session_token_set` lacks both its token and the
    // application state here, yet the missing key is what it reports; `app_info` has no arguments
    // and so gets as far as the state.
    std::string expected =
        command.args.empty()
            ? fmt::format("state not managed for field `state` on command `{}`. You must call `.manage()` before "
                          "using this command",
                          command.name)
            : fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                          command.args[0].key, command.name, command.name, command.args[0].key);
    EXPECT_EQ(answer.value, Json(expected));
    // wait() returns on the first answer, so a short pause gives a wrongly sent second one time to
    // be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(call.answers->load(), 1) << command.name;
  }
}

// The tasks read every argument by the key and type its description gives: with the keys
// before it present, each key in turn is the one reported missing. A description whose keys
// were renamed or reordered is read as it says, or refused as a fault, never half-read.
TEST(Dispatch, EachDescribedKeyIsTheOneRead) {
  // One acceptable value per argument type in the command list. A command with a new argument type
  // needs an entry here, or the ASSERT below stops the test and prints that type.
  const std::map<std::string_view, Json> samples = {
      {"string", "x"}, {"Vec<u8>", Json::array({1})}, {"MenuShortcuts", Json::object()}};
  for (const auto& command : export_commands()) {
    // Grows by one valid key per turn. For `save_export`: {} reports `fileName` missing, 42 is
    // refused for it, "x" takes its place, then `bytes` goes through the same steps. The loop ends
    // without sending the complete set, so no body runs.
    Json present = Json::object();
    for (const auto& arg : command.args) {
      auto answer = dispatch(std::string(command.name), present);
      EXPECT_EQ(answer.value, Json(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                               arg.key, command.name, command.name, arg.key)))
          << command.name;
      ASSERT_TRUE(samples.count(arg.type)) << arg.type;
      // 42 is neither a string, a sequence nor a struct, so it is the wrong type for every
      // argument.
      present[std::string(arg.key)] = Json(42);
      auto wrong = dispatch(std::string(command.name), present);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The end of the message is left open because the expected type differs from key to key.
      EXPECT_EQ(wrong.value.get<std::string>().rfind(fmt::format("invalid args `{}` for command `{}`: invalid type: integer `42`",
                                                                 arg.key, command.name),
                                                     0),
                0u)
          << wrong.value;
      // Replaces the 42 with a valid value so that the next turn gets past this key.
      present[std::string(arg.key)] = samples.at(arg.type);
    }
  }
}

TEST(Dispatch, ConcurrentCallsAllAnswer) {
  // Held by pointer so that growth of the vector never moves a call already given to the handler.
  std::vector<std::unique_ptr<RecordedCall>> calls;
  for (int i = 0; i < 32; ++i) {
    // Odd turns read the token and even turns store one, 16 calls each. Only the arrival of an
    // answer is checked, not its content.
    calls.push_back(std::make_unique<RecordedCall>(i % 2 ? "session_token_get" : "session_token_set",
                                                   Json{{"token", "t"}}));
    ASSERT_TRUE(invoke_handler(calls.back()->invoke));
  }
  // Waiting starts after all 32 calls have been handed over, so that they can overlap.
  for (auto& call : calls) call->wait();
}

// Commands waiting for the blocking pool (a save dialog, a keyring prompt) or for the GTK
// thread hold no worker: with both held up, more such calls than there are workers still leave
// every other command answering, and each waiting call answers once when its work is done.
TEST(Dispatch, WaitingCommandsHoldNoWorker) {
  // Every blocking thread waits on the latch, as if each showed a dialog.
  std::promise<void> latch;
  // A shared future lets many threads wait on one latch, each task through its own copy.
  std::shared_future<void> released = latch.get_future().share();
  // One waiting task per blocking thread fills the pool, so the exports queued below cannot start
  // before the latch opens.
  for (int i = 0; i < platform::runtime::blocking_threads(); ++i)
    platform::runtime::post_blocking([released] { released.wait(); });
  std::atomic<int> dialogs{0};
  // Stands in for the real dialog and reports a cancel, so no file is written. It counts in
  // `dialogs`, a local captured by reference, and must therefore be removed before the test
  // returns.
  platform::set_save_dialog([&](const platform::SaveDialogRequest&) {
    ++dialogs;
    return platform::SaveDialogAnswer{platform::SaveDialogAnswer::Outcome::Cancelled, ""};
  });

  // This test's GTK thread never runs its queue, so these wait for it for good.
  const int waiting = 2 * platform::runtime::worker_threads() + 1;
  // Kept apart because they end differently: the exports are answered once the latch opens, the
  // `on_main` calls never.
  std::vector<std::unique_ptr<RecordedCall>> exports, on_main;
  // Each turn starts one export and two calls for the GTK thread. With 4 workers `waiting` is 9,
  // which makes 27 calls, far more than could each hold a worker.
  for (int i = 0; i < waiting; ++i) {
    exports.push_back(std::make_unique<RecordedCall>("save_export", Json{{"fileName", "notes.zip"}, {"bytes", {1, 2}}}));
    ASSERT_TRUE(invoke_handler(exports.back()->invoke));
    on_main.push_back(std::make_unique<RecordedCall>("set_menu_shortcuts", Json{{"shortcuts", Json::object()}}));
    ASSERT_TRUE(invoke_handler(on_main.back()->invoke));
    on_main.push_back(std::make_unique<RecordedCall>("open_settings", Json::object()));
    ASSERT_TRUE(invoke_handler(on_main.back()->invoke));
  }

  // These refusals are produced in a task, so they need a free worker; if the waiting calls held
  // them all, wait() would report a timeout.
  for (int i = 0; i < 4; ++i) {
    auto answer = dispatch("set_api_base_url", Json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Json("invalid args `url` for command `set_api_base_url`: command set_api_base_url "
                                 "missing required key url"));
  }
  for (auto& call : exports) EXPECT_EQ(call->future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(dialogs.load(), 0);

  // Frees every blocking thread at once, and the queued exports then run.
  latch.set_value();
  for (auto& call : exports) {
    auto answer = call->wait();
    // A cancelled dialog is a successful answer with the value false, not an error.
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(false)) << "cancelled";
  }
  // Exactly one dialog per export, so none was skipped or shown twice.
  EXPECT_EQ(dialogs.load(), waiting);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (auto& call : exports) EXPECT_EQ(call->answers->load(), 1);
  for (auto& call : on_main) EXPECT_EQ(call->answers->load(), 0) << "the GTK thread never ran";
  // Removes the stub, whose reference to `dialogs` would dangle for any later test that saves.
  platform::set_save_dialog({});
}

TEST(ArgumentReading, RefusalsBeforeTheBodyRuns) {
  // `name` only labels a failure; `refusal` is the complete message, compared word for word.
  struct Case {
    const char* name;
    const char* command;
    Json args;
    const char* refusal;
  };
  // The cases move from the argument object to single values to nested fields. For bytes {0, 255,
  // 256} the first two fit a u8 and the message names 256. A key combination may also come as an
  // array in the order primary, ctrl, alt, shift, key, which is why three elements are refused for
  // their length.
  const Case cases[] = {
      {"missing key", "set_api_base_url", Json::object(),
       "invalid args `url` for command `set_api_base_url`: command set_api_base_url missing required key url"},
      {"null arguments", "set_api_base_url", nullptr,
       "invalid args `url` for command `set_api_base_url`: command set_api_base_url missing required key url"},
      {"arguments as a string", "save_export", "notes.zip",
       "invalid args `fileName` for command `save_export`: command save_export missing required key fileName"},
      {"arguments not an object", "session_token_set", Json::array({"t"}),
       "invalid args `token` for command `session_token_set`: command session_token_set missing required key token"},
      {"wrong type", "open_external", {{"url", 5}},
       "invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string"},
      {"null for a string", "session_token_set", {{"token", nullptr}},
       "invalid args `token` for command `session_token_set`: invalid type: null, expected a string"},
      {"second key missing", "save_export", {{"fileName", "notes.zip"}},
       "invalid args `bytes` for command `save_export`: command save_export missing required key bytes"},
      {"bytes out of range", "save_export", {{"fileName", "a.zip"}, {"bytes", {0, 255, 256}}},
       "invalid args `bytes` for command `save_export`: invalid value: integer `256`, expected u8"},
      {"bytes negative", "save_export", {{"fileName", "a.zip"}, {"bytes", {-1}}},
       "invalid args `bytes` for command `save_export`: invalid value: integer `-1`, expected u8"},
      {"bytes not integers", "save_export", {{"fileName", "a.zip"}, {"bytes", {1.5}}},
       "invalid args `bytes` for command `save_export`: invalid type: floating point `1.5`, expected u8"},
      {"bytes as text", "save_export", {{"fileName", "a.zip"}, {"bytes", "AAEC"}},
       "invalid args `bytes` for command `save_export`: invalid type: string \"AAEC\", expected a sequence"},
      {"unknown shortcut item", "set_menu_shortcuts", {{"shortcuts", {{"newNote", nullptr}, {"quit", nullptr}}}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: unknown field `quit`, expected one of "
       "`newNote`, `find`, `settings`, `toggleSidebar`, `exportNotes`"},
      {"unknown combo field", "set_menu_shortcuts",
       {{"shortcuts",
         {{"find", {{"primary", true}, {"ctrl", false}, {"alt", false}, {"shift", false}, {"key", "KeyF"}, {"meta", true}}}}}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: unknown field `meta`, expected one of "
       "`primary`, `ctrl`, `alt`, `shift`, `key`"},
      {"combo field missing", "set_menu_shortcuts",
       {{"shortcuts", {{"find", {{"primary", true}, {"ctrl", false}, {"alt", false}, {"key", "KeyF"}}}}}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: missing field `shift`"},
      {"key name in lower case", "set_menu_shortcuts",
       {{"shortcuts", {{"find", {true, false, false, false, "keyf"}}}}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: unknown variant `keyf`, expected one of `KeyA`, "
       "`KeyB`, `KeyC`, `KeyD`, `KeyE`, `KeyF`, `KeyG`, `KeyH`, `KeyI`, `KeyJ`, `KeyK`, `KeyL`, `KeyM`, `KeyN`, "
       "`KeyO`, `KeyP`, `KeyQ`, `KeyR`, `KeyS`, `KeyT`, `KeyU`, `KeyV`, `KeyW`, `KeyX`, `KeyY`, `KeyZ`, `Digit0`, "
       "`Digit1`, `Digit2`, `Digit3`, `Digit4`, `Digit5`, `Digit6`, `Digit7`, `Digit8`, `Digit9`, `Comma`, "
       "`Period`, `Slash`, `Semicolon`, `Quote`, `BracketLeft`, `BracketRight`, `Backslash`, `Minus`, `Equal`, "
       "`Backquote`, `F1`, `F2`, `F3`, `F4`, `F5`, `F6`, `F7`, `F8`, `F9`, `F10`, `F11`, `F12`"},
      {"short combo array", "set_menu_shortcuts", {{"shortcuts", {{"find", {true, false, "KeyF"}}}}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: invalid length 3, expected struct MenuKeyCombo "
       "with 5 elements"},
      {"combo flag of the wrong type", "set_menu_shortcuts", {{"shortcuts", {{"find", {1, false, false, false, "KeyF"}}}}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: invalid type: integer `1`, expected a boolean"},
      {"shortcuts not a map", "set_menu_shortcuts", {{"shortcuts", "Ctrl+N"}},
       "invalid args `shortcuts` for command `set_menu_shortcuts`: invalid type: string \"Ctrl+N\", expected struct "
       "MenuShortcuts"},
  };
  for (const auto& c : cases) {
    auto answer = dispatch(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, Json(c.refusal)) << c.name;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
