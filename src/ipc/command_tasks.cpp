#include "ipc/command_tasks.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "chrome/open_settings_command.h"
#include "ipc/args.h"
#include "ipc/commands.h"
#include "ipc/error_conversions.h"
#include "menu/menu_commands.h"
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
    responder.reject(error::ipc_error_to_json(result.error()));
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
    responder.reject(error::ipc_error_to_json(result.error()));
    return;
  }
  responder.resolve(nullptr);
}

// The answer of a body that finishes later, from whichever thread finishes it.
template <class T>
Reply<T> reply_to(const Responder& responder) {
  return [responder](Result<T, IpcError> result) { answer(responder, std::move(result)); };
}

// The state the setup step registered; without it the call is refused the way the bridge
// refuses a command whose state is not managed.
std::shared_ptr<AppState> require_state(const CommandDescription& command, const Invoke& call) {
  auto state = managed_app_state();
  if (!state)
    call.responder.reject(fmt::format(
        "state not managed for field `state` on command `{}`. You must call `.manage()` before using this command",
        command.name));
  return state;
}

// The command's argument number `index` of its description, read with `reader`.
template <class T>
Result<T, std::string> arg(const CommandDescription& command, std::size_t index, const Invoke& call,
                           const args::Reader<T>& reader) {
  return args::take(call.args, command.name, command.args.at(index), reader);
}

}  // namespace

void task_app_info(const CommandDescription& command, Invoke& call) {
  if (auto state = require_state(command, call)) answer(call.responder, app_info(*state));
}

void task_set_api_base_url(const CommandDescription& command, Invoke& call) {
  auto url = arg(command, 0, call, args::kString);
  if (!url) return call.responder.reject(url.error());
  if (auto state = require_state(command, call))
    answer(call.responder, set_api_base_url(*state, std::move(url).value()));
}

void task_reset_api_base_url(const CommandDescription& command, Invoke& call) {
  if (auto state = require_state(command, call)) answer(call.responder, reset_api_base_url(*state));
}

void task_session_token_get(const CommandDescription& command, Invoke& call) {
  if (auto state = require_state(command, call))
    session_token_get(*state, reply_to<std::optional<std::string>>(call.responder));
}

void task_session_token_set(const CommandDescription& command, Invoke& call) {
  auto token = arg(command, 0, call, args::kString);
  if (!token) return call.responder.reject(token.error());
  if (auto state = require_state(command, call))
    session_token_set(*state, std::move(token).value(), reply_to<void>(call.responder));
}

void task_session_token_clear(const CommandDescription& command, Invoke& call) {
  if (auto state = require_state(command, call)) session_token_clear(*state, reply_to<void>(call.responder));
}

void task_take_pending_deep_links(const CommandDescription& command, Invoke& call) {
  if (auto state = require_state(command, call)) answer(call.responder, take_pending_deep_links(*state));
}

void task_open_settings(const CommandDescription&, Invoke& call) {
  chrome::open_settings(reply_to<chrome::SettingsPresentation>(call.responder));
}

void task_open_external(const CommandDescription& command, Invoke& call) {
  auto url = arg(command, 0, call, args::kString);
  if (!url) return call.responder.reject(url.error());
  if (auto state = require_state(command, call))
    open_external(*state, std::move(url).value(), reply_to<void>(call.responder));
}

void task_save_export(const CommandDescription& command, Invoke& call) {
  auto file_name = arg(command, 0, call, args::kString);
  if (!file_name) return call.responder.reject(file_name.error());
  // The bridge may have read the archive into bytes already; otherwise the list is read here,
  // with the reader's checks and messages.
  if (call.bytes) return save_export(std::move(file_name).value(), std::move(*call.bytes), reply_to<bool>(call.responder));
  auto bytes = arg(command, 1, call, args::kBytes);
  if (!bytes) return call.responder.reject(bytes.error());
  save_export(std::move(file_name).value(), std::move(bytes).value(), reply_to<bool>(call.responder));
}

void task_set_menu_shortcuts(const CommandDescription& command, Invoke& call) {
  auto shortcuts = arg(command, 0, call, args::kMenuShortcuts);
  if (!shortcuts) return call.responder.reject(shortcuts.error());
  menu::set_menu_shortcuts_command(call.window_label, shortcuts.value(), reply_to<void>(call.responder));
}

}  // namespace notes_desktop_lib::ipc
