#include "platform/bridge_message.h"

#include <fmt/format.h>

#include "platform/events.h"

namespace notes_desktop_lib::platform::bridge {
namespace {

// A refusal echoes the name the page sent; a name longer than this is cut (on a character
// boundary) so that a page cannot make the shell copy megabytes into answers and the log.
constexpr std::size_t kEchoedNameBytes = 256;

std::string bounded(std::string_view name) {
  if (name.size() <= kEchoedNameBytes) return std::string(name);
  std::size_t end = kEchoedNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end)) + "…";
}

// True when no array or object in the JSON text `text` lies deeper than `limit` levels
// (brackets inside strings do not count). A plain scan: it needs no stack of its own, so it
// can run before the parser and the copies after it, which recurse into nested values.
bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// The page's own listener ids are small positive integers.
bool is_listener_id(const Json& v) {
  return v.is_number_unsigned() && v.get<unsigned long long>() >= 1 && v.get<unsigned long long>() <= (1ull << 53);
}

}  // namespace

Result<Message, std::string> parse_message(std::string_view text) {
  if (!nesting_within(text, kMaxMessageDepth)) {
    return Err(fmt::format("nested deeper than {} levels", kMaxMessageDepth));
  }
  auto json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return Err(std::string("not JSON"));
  if (!json.is_object()) return Err(std::string("not an object"));
  if (json.size() != 3 || !json.contains("token") || !json.contains("cmd") || !json.contains("args")) {
    return Err(std::string("members other than token, cmd and args"));
  }
  const auto& token = json["token"];
  const auto& cmd = json["cmd"];
  const auto& args = json["args"];
  if (!token.is_string()) return Err(std::string("token is not a string"));
  // Any name is a call: admission refuses the names it does not grant, whatever their
  // characters or length, and an admitted command reads its own arguments.
  if (!cmd.is_string()) return Err(std::string("cmd is not a string"));
  return Message{token.get<std::string>(), cmd.get<std::string>(), args};
}

Json envelope(bool ok, Json value) {
  return Json{{"ok", ok}, {"value", std::move(value)}};
}

Json acl_refusal(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", bounded(command));
}

Json not_found(std::string_view command) { return fmt::format("Command {} not found", bounded(command)); }

std::string loggable_name(std::string_view command) {
  return Json(bounded(command)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

Result<ListenArgs, Json> read_listen_args(const Json& args, std::string_view command) {
  const bool listen = command == "plugin:event|listen";
  const char* id_key = listen ? "handler" : "eventId";
  if (!args.is_object()) return Err(invalid_args("event", command, "expected an object"));
  for (const auto& [key, value] : args.items()) {
    if (key != "event" && key != id_key) {
      return Err(invalid_args(key, command, fmt::format("unknown field `{}`, expected `event` or `{}`", key, id_key)));
    }
  }
  if (!args.contains("event")) return Err(invalid_args("event", command, fmt::format("command {} missing required key event", command)));
  if (!args.contains(id_key)) return Err(invalid_args(id_key, command, fmt::format("command {} missing required key {}", command, id_key)));
  const auto& event = args["event"];
  if (!event.is_string() || !is_valid_event_name(event.get_ref<const std::string&>())) {
    return Err(invalid_args("event", command, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }
  if (!is_listener_id(args[id_key])) return Err(invalid_args(id_key, command, "expected a positive integer"));
  return ListenArgs{event.get<std::string>(), static_cast<long long>(args[id_key].get<unsigned long long>())};
}

Result<void, Json> read_no_args(const Json& args, std::string_view command) {
  if (args.empty()) return Ok{};
  const std::string key = args.is_object() ? args.begin().key() : "0";
  return Err(invalid_args(key, command, "the command takes no arguments"));
}

std::string injected_script(std::string_view label, std::string_view token, std::string_view origin) {
  // The values go in as JSON literals, never as raw text.
  return fmt::format(R"JS((() => {{
  "use strict";
  const label = {0};
  const token = {1};
  if (window.top !== window || location.origin !== {2}) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvu;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const invoke = (cmd, args) => {{
    if (typeof cmd !== "string") return Promise.reject(new TypeError("the command name must be a string"));
    let text;
    try {{
      text = JSON.stringify({{ token, cmd, args: args === undefined ? {{}} : args }});
    }} catch (error) {{
      return Promise.reject(error);
    }}
    return post(text).then((reply) => {{
      const value = reply && typeof reply.json === "string" ? JSON.parse(reply.json) : reply && reply.value;
      if (reply && reply.ok === true) return value;
      if (reply && reply.ok === false) throw value;
      throw new Error("the shell gave no answer");
    }});
  }};
  const listeners = new Map();
  let nextId = 1;
  const unlisten = (event, id) => {{
    listeners.delete(id);
    return invoke("plugin:event|unlisten", {{ event, eventId: id }});
  }};
  const listen = (event, callback) => {{
    if (typeof callback !== "function") return Promise.reject(new TypeError("the listener must be a function"));
    const id = nextId++;
    listeners.set(id, {{ event, callback }});
    return invoke("plugin:event|listen", {{ event, handler: id }}).then(
      () => () => unlisten(event, id),
      (error) => {{
        listeners.delete(id);
        throw error;
      }},
    );
  }};
  const emit = (event, payload) => invoke("plugin:event|emit", {{ event, payload: payload === undefined ? null : payload }});
  const dispatch = (event, payload) => {{
    for (const [id, entry] of [...listeners]) {{
      if (entry.event !== event) continue;
      try {{
        entry.callback({{ event, id, payload }});
      }} catch (error) {{
        console.error(error);
      }}
    }}
  }};
  // Close handlers run when the window is asked to close; the shell destroys it once every
  // promise they returned has settled (or after its limit).
  const closeHandlers = new Set();
  const onCloseRequested = (handler) => {{
    if (typeof handler !== "function") throw new TypeError("the close handler must be a function");
    const entry = {{ handler }};
    closeHandlers.add(entry);
    return () => {{ closeHandlers.delete(entry); }};
  }};
  // The engine sends storage writes to its storage process on their own, and the window may
  // go as soon as the handlers answer: one storage round trip after them makes sure what they
  // wrote to local storage has arrived there first.
  const storageRoundTrip = () => {{
    try {{
      return indexedDB.databases().catch(() => null);
    }} catch (error) {{
      return null;
    }}
  }};
  const runCloseHandlers = () => Promise.allSettled([...closeHandlers].map((entry) => {{
    try {{
      return entry.handler();
    }} catch (error) {{
      console.error(error);
      return undefined;
    }}
  }})).then(storageRoundTrip).then(() => null);
  // A page that closes itself has its handlers run here first: once the engine closes a page,
  // what it writes to local storage is dropped. The shell's own request then finds them done.
  let closedByPage = false;
  const closeRequested = () => (closedByPage ? Promise.resolve(null) : runCloseHandlers());
  const nativeClose = window.close.bind(window);
  let closing = false;
  window.close = () => {{
    if (closing) return;
    closing = true;
    const limit = new Promise((resolve) => setTimeout(resolve, {3}));
    Promise.race([runCloseHandlers(), limit]).then(() => {{
      closedByPage = true;
      nativeClose();
    }});
  }};
  const define = (name, value) => Object.defineProperty(window, name, {{ value, enumerable: false, configurable: false, writable: false }});
  define("__ORVU_SHELL__", true);
  define("__ORVU__", Object.freeze({{ windowLabel: label, invoke, listen, emit, onCloseRequested }}));
  define("__ORVU_DISPATCH__", dispatch);
  define("__ORVU_CLOSE_REQUESTED__", closeRequested);
}})();
)JS",
                     Json(label).dump(), Json(token).dump(), Json(origin).dump(), kCloseLimitMs);
}

}  // namespace notes_desktop_lib::platform::bridge
