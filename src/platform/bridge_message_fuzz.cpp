// Fuzz target: any text posted to the command bridge, as a page or a frame without the token
// could post it. Nothing may crash the shell, however deep or large: an accepted message is
// copied and written out as the bridge does, and never nests beyond the bound. What the bridge
// reads from an accepted message is what the ordinary parser reads from it: the same name and
// token, the same arguments, and the captured archive bytes exactly the list they stood for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/bridge_message.h"

namespace {

std::size_t depth(const notes_desktop_lib::platform::Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& child : value) deepest = std::max(deepest, depth(child));
  return deepest + 1;
}

}  // namespace

namespace orvu_fuzz {

int bridge_message(const std::uint8_t* data, std::size_t size) {
  namespace bridge = notes_desktop_lib::platform::bridge;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = bridge::parse_message(text);
  if (!message) return 0;
  // The message object itself is the first level.
  if (depth(message->args) + 1 > bridge::kMaxMessageDepth) std::abort();
  using Json = notes_desktop_lib::platform::Json;
  Json plain = Json::parse(text, nullptr, false);
  if (plain.is_discarded() || plain["token"] != message->token || plain["cmd"] != message->command) std::abort();
  Json& args = plain["args"];
  if (message->bytes) {
    if (message->command != "save_export" || !args.is_object() || !args.contains("bytes") || args["bytes"] != Json(*message->bytes)) std::abort();
    args["bytes"] = Json::array();
  }
  if (args != message->args) std::abort();
  notes_desktop_lib::platform::Json copy = message->args;
  (void)copy.dump(-1, ' ', false, notes_desktop_lib::platform::Json::error_handler_t::replace);
  (void)bridge::acl_refusal(message->command);
  (void)bridge::loggable_name(message->command);
  (void)bridge::read_listen_args(message->args, "plugin:event|listen");
  (void)bridge::read_no_args(message->args, message->command);
  return 0;
}

}  // namespace orvu_fuzz
