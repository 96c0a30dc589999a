#pragma once
// The command bridge's wire rules, GTK-free: what the injected script posts, how it is
// checked, and the reply envelope the script turns back into a resolved or rejected promise.
//
// What the page sees (top document of the application's own origin only, see page_origin.h;
// frames get nothing):
//   window.__ORVU_SHELL__ === true             the shell flag
//   window.__ORVU__.windowLabel                "main" or "settings"
//   window.__ORVU__.invoke(cmd, args?)         resolves with the answer; rejects with the
//                                              shell's value as it stands (an IpcError object
//                                              or a plain string such as "Command x not
//                                              allowed by ACL"), or with an Error when the
//                                              transport itself failed
//   window.__ORVU__.listen(event, handler)     resolves to an async unlisten function; the
//                                              handler gets {event, id, payload}
//   window.__ORVU__.emit(event, payload)       "plugin:event|emit" (the grant table refuses it)
//
// A message is the JSON text {"token": string, "cmd": string, "args": any JSON value}, and
// nothing else, with no member repeated. Whatever the name, it is a call: the grant table decides on it first. The reply is {"ok": true, "value": ...} or {"ok": false, "value": ...}; the
// script resolves with `value` or rejects with it as it stands (a plain string or an object).
// The script posts [call id, message]: a random id that the top document's script alone holds
// and confirms to the shell (window.__ORVU_CONFIRM__) before the call is admitted, since the
// engine hands the shell frames' messages alike.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/result.h"
#include "platform/invoke.h"

namespace notes_desktop_lib::platform::bridge {

/// How long a window waits for its page's close handlers before it goes (milliseconds).
inline constexpr int kCloseLimitMs = 3000;

struct Message {
  std::string token;
  std::string command;
  Json args;
  /// The `bytes` argument of a `save_export` call, read straight into bytes when every element
  /// is an integer 0 to 255; `args` then holds an empty list in its place. Otherwise absent,
  /// and the list stays in `args` for the command's own reader (and its messages).
  std::optional<std::vector<std::uint8_t>> bytes;
};

/// How deeply arrays and objects may nest in a message, the message object itself counting as
/// the first level. Far above anything the page sends; a deeper message is refused before it
/// is parsed, so no page can exhaust the shell's stack.
inline constexpr std::size_t kMaxMessageDepth = 256;

/// An archive (a `save_export` call's `bytes`, given as a Uint8Array or as parts) crosses
/// before its call as the bodies of POST requests to the application's own scheme, one after
/// another, at kUploadPath + upload id + "/" + offset + "/" + whole size, with the window's
/// token in the header kUploadTokenHeader; each is answered with the reply envelope as JSON
/// text. The call itself is then posted as [call id, message, upload id], its message holding an
/// empty `bytes` list, and takes the upload's bytes once confirmed. The upload id is random, made
/// by the top document's script like a call id, so no frame can add to an upload of the page's.
/// The bytes travel as they are: no text is made of them in either process.
inline constexpr std::string_view kUploadPath = "/__orvu__/upload/";
inline constexpr const char* kUploadTokenHeader = "X-Orvu-Token";

/// The most bytes an upload keeps: one more than the largest export, so a larger archive is
/// still refused by its size without being held whole.
inline constexpr std::size_t kMaxUploadBytes = 268'435'456 + 1;

/// The bytes of an archive received so far, ahead of its call.
struct Upload {
  std::vector<std::uint8_t> bytes;
  /// Every byte that arrived, kept or not: where the next part must start.
  std::uint64_t received = 0;
};

/// Where an upload request puts its body: the upload id (32 lower-case hexadecimal digits), the
/// offset of the body in the archive and the archive's whole size (decimal, at most 2^53).
struct UploadAddress {
  std::string id;
  std::uint64_t at = 0;
  std::uint64_t size = 0;
};

/// A page that is not served from the application's scheme (a development server's) cannot
/// reach that scheme's requests: its archive crosses instead in parts posted as messages, one
/// after another, {"token", "upload": id, "part": base64 text} (with "size": the archive's
/// whole size on the first), each answered with null, then the call as above. Base64 costs
/// 1⅓ characters a byte, and the engine's text conversions in both processes cost more time
/// and memory than the bytes themselves.
///
/// Appends the bytes of the base64 text (RFC 4648 alphabet, padded to whole groups of four)
/// to `out`, never letting it grow past kMaxUploadBytes. False, with `out` as it was, when
/// the text is not such base64.
bool append_base64(std::string_view text, std::vector<std::uint8_t>& out);

/// The address of an upload request's path, or nothing when it is not exactly that form.
std::optional<UploadAddress> read_upload_path(std::string_view path);

/// Appends a part's bytes to the upload, never letting it keep more than kMaxUploadBytes;
/// the first part reserves room for the whole size told, so the bytes are never copied to a
/// larger home as they grow (a size that overstates costs address space only).
void append_upload(Upload& upload, std::span<const std::uint8_t> part, std::uint64_t size);

/// Reads a posted message; an error text (for the log) when it is not exactly the form above.
/// An archive's bytes never become a JSON tree (some 16 bytes a byte): see `Message::bytes`.
Result<Message, std::string> parse_message(std::string_view text);

/// The reply envelope.
Json envelope(bool ok, Json value);

/// The plain-string refusal for a command the caller may not use (or that does not exist).
/// A very long name is echoed only in part.
Json acl_refusal(std::string_view command);
/// The plain-string refusal for an admitted name no handler knows.
Json not_found(std::string_view command);
/// The name as a log line shows it: quoted, control characters escaped, cut like a refusal's.
std::string loggable_name(std::string_view command);
/// "invalid args `{}` for command `{}`: {}".
Json invalid_args(std::string_view key, std::string_view command, std::string_view why);

/// Arguments of "plugin:event|listen" ({event, handler}) and "plugin:event|unlisten"
/// ({event, eventId}): the event name and the page's listener id.
struct ListenArgs {
  std::string event;
  long long id = 0;
};
Result<ListenArgs, Json> read_listen_args(const Json& args, std::string_view command);

/// The window commands take no arguments: an empty object (or empty array).
Result<void, Json> read_no_args(const Json& args, std::string_view command);

/// The source of the script injected at document start into the top document of a window:
/// the shell flag, the window label and the invoke/listen helpers.
std::string injected_script(std::string_view label, std::string_view token, std::string_view origin);

}  // namespace notes_desktop_lib::platform::bridge
