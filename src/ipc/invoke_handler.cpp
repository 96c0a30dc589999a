#include "ipc/invoke_handler.h"

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "chrome/open_settings_command.h"
#include "ipc/args.h"
#include "ipc/commands.h"
#include "menu/menu_commands.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "shortcuts/menu_shortcuts_json.h"

namespace notes_desktop_lib::ipc {
namespace {

using platform::Invoke;
using platform::Json;
using platform::Responder;

Json to_answer(const AppInfo& info) { return info; }
Json to_answer(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
Json to_answer(const std::vector<deep_link::DeepLink>& links) {
  Json out = Json::array();
  for (const auto& link : links) out.push_back(deep_link::deep_link_to_json(link));
  return out;
}
Json to_answer(chrome::SettingsPresentation presentation) { return chrome::to_wire(presentation); }
Json to_answer(bool value) { return value; }

template <class T>
void answer(const Responder& responder, Result<T, IpcError> result) {
  if (!result) {
    responder.reject(result.error().to_json());
    return;
  }
  Json value = to_answer(result.value());
  // The bridge writes the answer as text; a value that cannot be written (text that is not
  // UTF-8) fails here, where the call can still be rejected with the reason.
  try {
    (void)value.dump();
  } catch (const Json::exception& e) {
    responder.reject(e.what());
    return;
  }
  responder.resolve(std::move(value));
}

void answer(const Responder& responder, Result<void, IpcError> result) {
  if (!result) {
    responder.reject(result.error().to_json());
    return;
  }
  responder.resolve(nullptr);
}

// The state the setup step registered; without it the call is refused the way the bridge
// refuses a command whose state is not managed.
std::shared_ptr<AppState> require_state(const Invoke& call) {
  auto state = managed_app_state();
  if (!state)
    call.responder.reject(fmt::format(
        "state not managed for field `state` on command `{}`. You must call `.manage()` before using this command",
        call.command));
  return state;
}

void run_app_info(Invoke& call) {
  if (auto state = require_state(call)) answer(call.responder, app_info(*state));
}

void run_set_api_base_url(Invoke& call) {
  auto url = args::take<std::string>(call.args, call.command, "url", args::read_string);
  if (!url) return call.responder.reject(url.error());
  if (auto state = require_state(call)) answer(call.responder, set_api_base_url(*state, std::move(url).value()));
}

void run_reset_api_base_url(Invoke& call) {
  if (auto state = require_state(call)) answer(call.responder, reset_api_base_url(*state));
}

void run_session_token_get(Invoke& call) {
  if (auto state = require_state(call)) answer(call.responder, session_token_get(*state));
}

void run_session_token_set(Invoke& call) {
  auto token = args::take<std::string>(call.args, call.command, "token", args::read_string);
  if (!token) return call.responder.reject(token.error());
  if (auto state = require_state(call)) answer(call.responder, session_token_set(*state, std::move(token).value()));
}

void run_session_token_clear(Invoke& call) {
  if (auto state = require_state(call)) answer(call.responder, session_token_clear(*state));
}

void run_take_pending_deep_links(Invoke& call) {
  if (auto state = require_state(call)) answer(call.responder, take_pending_deep_links(*state));
}

void run_open_settings(Invoke& call) { answer(call.responder, chrome::open_settings()); }

void run_open_external(Invoke& call) {
  auto url = args::take<std::string>(call.args, call.command, "url", args::read_string);
  if (!url) return call.responder.reject(url.error());
  if (auto state = require_state(call)) answer(call.responder, open_external(*state, std::move(url).value()));
}

void run_save_export(Invoke& call) {
  auto file_name = args::take<std::string>(call.args, call.command, "fileName", args::read_string);
  if (!file_name) return call.responder.reject(file_name.error());
  auto bytes = args::take<std::vector<std::uint8_t>>(call.args, call.command, "bytes", args::read_bytes);
  if (!bytes) return call.responder.reject(bytes.error());
  answer(call.responder, save_export(std::move(file_name).value(), std::move(bytes).value()));
}

void run_set_menu_shortcuts(Invoke& call) {
  auto shortcuts = args::take<shortcuts::MenuShortcuts>(call.args, call.command, "shortcuts", args::read_menu_shortcuts);
  if (!shortcuts) return call.responder.reject(shortcuts.error());
  answer(call.responder, menu::set_menu_shortcuts_command(call.window_label, shortcuts.value()));
}

struct Command {
  std::string_view name;
  void (*run)(Invoke&);
};

// In the order of the command list.
constexpr std::array<Command, 11> kCommands = {{
    {"app_info", run_app_info},
    {"set_api_base_url", run_set_api_base_url},
    {"reset_api_base_url", run_reset_api_base_url},
    {"session_token_get", run_session_token_get},
    {"session_token_set", run_session_token_set},
    {"session_token_clear", run_session_token_clear},
    {"take_pending_deep_links", run_take_pending_deep_links},
    {"open_settings", run_open_settings},
    {"open_external", run_open_external},
    {"save_export", run_save_export},
    {"set_menu_shortcuts", run_set_menu_shortcuts},
}};

// Length first (every name is 8 to 23 bytes long), then the bytes; exact and case-sensitive.
const Command* find_command(std::string_view name) {
  if (name.size() < 8 || name.size() > 23) return nullptr;
  for (const auto& command : kCommands)
    if (command.name.size() == name.size() && command.name == name) return &command;
  return nullptr;
}

// One call from start to its single answer. No exception leaves a task: a body that throws
// is a fault of the shell, logged with its detail and answered as an internal error.
void run_task(void (*run)(Invoke&), Invoke& call) {
  try {
    run(call);
  } catch (const std::exception& e) {
    platform::log::get("notes_desktop_lib::ipc")->error("command {} failed: {}", call.command, e.what());
    call.responder.reject(error::IpcError::internal("internal error").to_json());
  } catch (...) {
    platform::log::get("notes_desktop_lib::ipc")->error("command {} failed with an unknown exception", call.command);
    call.responder.reject(error::IpcError::internal("internal error").to_json());
  }
}

}  // namespace

bool invoke_handler(Invoke& call) {
  const Command* command = find_command(call.command);
  if (!command) return false;
  platform::runtime::spawn([run = command->run, call = std::move(call)]() mutable { run_task(run, call); });
  return true;
}

std::vector<std::string_view> dispatched_commands() {
  std::vector<std::string_view> names;
  for (const auto& command : kCommands) names.push_back(command.name);
  return names;
}

}  // namespace notes_desktop_lib::ipc
