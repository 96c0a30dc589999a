/*
 * Checks the messages a page posts to the desktop shell, builds the replies, and produces the
 * script that does the posting. parse_message bounds the nesting with a plain scan, then runs the
 * JSON parser through MessageReader and checks the three members, so read_listen_args and
 * read_no_args start from a Message of known shape. Refusals are Json strings that fit the
 * envelope. An archive comes ahead of its call: read_upload_path decodes where a part belongs, and
 * append_upload or append_base64 adds its bytes up to kMaxUploadBytes. The functions share no
 * mutable state; the progress of an upload lives in objects the caller owns.
 */
#include "platform/bridge_message.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <set>

#include "platform/events.h"
#include "platform/page_origin.h"

namespace notes_desktop_lib::platform::bridge {
namespace {

// A refusal echoes the name the page sent; a name longer than this is cut (on a character
// boundary) so that a page cannot make the shell copy megabytes into answers and the log.
constexpr std::size_t kEchoedNameBytes = 256;

std::string bounded(std::string_view name) {
  if (name.size() <= kEchoedNameBytes) return std::string(name);
  // The name is longer than the limit here, so name[256] exists. Bytes of the form 10xxxxxx
  // continue a UTF-8 character, and end steps back over them to the character's first byte, which
  // is then left out with the rest. With a three-byte character at 255 to 257, end becomes 255 and
  // 255 bytes stay. Half a character would make the text invalid UTF-8, on which Json::dump throws
  // by default.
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
      // Skips the escaped character, so an escaped quote does not end the string. A backslash at
      // the very end moves i past the text, and the loop stops.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The outermost bracket is level 1: with a limit of 2, [[1]] passes and the third bracket of
      // [[[1]]] fails. The two kinds of bracket are counted alike, because the parser refuses a
      // mismatch afterwards.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth check above keeps a stray closing bracket from wrapping the unsigned counter to
      // a huge value; such text is left for the parser to refuse.
      --depth;
    }
  }
  return true;
}

// The page's own listener ids are small positive integers.
bool is_listener_id(const Json& v) {
  // The type test comes first because get throws on a value that is not a number. Zero, negative
  // numbers and fractions are refused. Up to 2^53 a JavaScript number holds every integer exactly,
  // and the bound also makes the later conversion to long long lossless.
  return v.is_number_unsigned() && v.get<unsigned long long>() >= 1 && v.get<unsigned long long>() <= (1ull << 53);
}

// Builds the message's JSON tree as the ordinary parser does, except for the array at
// args.bytes of a save_export call (the page writes "cmd" before "args"): its elements go
// straight into a byte vector while they are integers 0 to 255. At the first element that is
// not, what was read is handed to the tree and the rest follows as usual, so the command's own
// reader sees the very list the page sent and refuses it with its usual message.
class MessageReader {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The false makes the tree builder report a syntax error through its return value instead of
  // throwing. It writes into root as the events arrive, so root must outlive the reader.
  MessageReader(Json& root, std::size_t text_size) : dom_(root, false), text_size_(text_size) {}

  // A value that cannot be a byte goes through value(), which ends a running capture before the
  // tree receives it.
  bool null() { return value([&] { return dom_.null(); }); }
  bool boolean(bool v) { return value([&] { return dom_.boolean(v); }); }
  bool number_integer(number_integer_t v) {
    // The parser reports numbers written with a minus sign here, so -0 arrives as 0 and counts as
    // a byte, while -1 ends the capture and goes to the tree.
    if (capturing_ && v >= 0 && v <= 255) return push(static_cast<std::uint8_t>(v));
    return value([&] { return dom_.number_integer(v); });
  }
  bool number_unsigned(number_unsigned_t v) {
    if (capturing_ && v <= 255) return push(static_cast<std::uint8_t>(v));
    return value([&] { return dom_.number_unsigned(v); });
  }
  bool number_float(number_float_t v, const string_t& s) { return value([&] { return dom_.number_float(v, s); }); }
  bool string(string_t& v) {
    // Remembered while parsing because start_array needs the command before the tree is complete.
    // If "args" came first, command_ would still be empty when the list opens, and the list would
    // simply go into the tree.
    if (!capturing_ && depth_ == 1 && top_key_ == "cmd") command_ = v;
    return value([&] { return dom_.string(v); });
  }
  bool binary(binary_t& v) { return value([&] { return dom_.binary(v); }); }
  bool start_object(std::size_t n) {
    // Comes before the tree hears of this object: a captured list has to be opened in the tree
    // first, or the object would take the list's place instead of being one of its elements.
    stop_capture();
    if (++depth_ == 2) args_key_.clear();
    // One set per open object, so the same name may appear in different objects. Arrays push none:
    // a key occurs directly inside an object, so members_.back() in key() is the object being
    // read.
    members_.emplace_back();
    return dom_.start_object(n);
  }
  bool key(string_t& k) {
    // A repeated member makes the message ambiguous (readers of it may take either one): the
    // whole message is refused.
    if (!members_.back().insert(k).second) {
      // Returning false stops the parser without a call to parse_error. The flag lets
      // parse_message tell this refusal from a syntax error. It applies at every depth, not just
      // to the message's own members.
      repeated_ = true;
      return false;
    }
    // Keys at depth 1 and 2 are kept as the current path; deeper keys leave both names alone. That
    // is how start_array recognises the list at args.bytes.
    if (depth_ == 1) top_key_ = k;
    if (depth_ == 2) {
      args_key_ = k;
      // A second "bytes" replaces the first, as in the ordinary tree: the list read first is
      // dropped, and the tree's value stands.
      if (top_key_ == "args" && k == "bytes" && (bytes_ || done_)) {
        bytes_.reset();
        done_ = true;
      }
    }
    return dom_.key(k);
  }
  bool end_object() {
    --depth_;
    members_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    stop_capture();
    // A list of arguments has no keys: nothing at depth 3 is then taken for args.bytes.
    if (++depth_ == 2) args_key_.clear();
    // Depth 1 is the message, 2 the argument object, 3 this list.
    if (depth_ == 3 && top_key_ == "args" && args_key_ == "bytes" && command_ == "save_export" && !done_) {
      // The tree has already been given the key but not the list, so either end_array or
      // stop_capture must supply one. An empty list is captured too and leaves bytes_ present with
      // no elements, which is what the script's own save_export message produces.
      capturing_ = true;
      done_ = true;
      bytes_.emplace();
      // At least two characters a byte ("0,"): an upper bound that costs address space only.
      bytes_->reserve(text_size_ / 2 + 1);
      return true;
    }
    return dom_.start_array(n);
  }
  bool end_array() {
    --depth_;
    if (capturing_) {
      // The whole list was bytes: the tree keeps an empty list where it stood.
      capturing_ = false;
      return dom_.start_array(0) && dom_.end_array();
    }
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

  // Meant to be called once, after parsing, since the vector is moved out. It is absent when no
  // capture began or when stop_capture gave the list back to the tree.
  std::optional<std::vector<std::uint8_t>> take_bytes() { return std::move(bytes_); }
  bool repeated_member() const { return repeated_; }

 private:
  bool push(std::uint8_t b) {
    bytes_->push_back(b);
    return true;
  }
  template <class F>
  bool value(F&& f) {
    // The order matters: the bytes read so far must enter the tree before the value that ended the
    // capture.
    stop_capture();
    return f();
  }
  // Hands what was read to the tree as the list it was, and goes on as the ordinary parser.
  void stop_capture() {
    if (!capturing_) return;
    capturing_ = false;
    // The size of -1 means a length not known in advance. For [7, 8, 300], 7 and 8 were captured;
    // 300 leads here, the tree gets an open list with 7 and 8, and value() then adds 300. With
    // capturing_ off, end_array closes that list in the ordinary way.
    dom_.start_array(static_cast<std::size_t>(-1));
    for (std::uint8_t b : *bytes_) dom_.number_unsigned(b);
    bytes_.reset();
  }

  Dom dom_;
  std::size_t text_size_;
  // Arrays and objects open at this point, the message object included.
  std::size_t depth_ = 0;
  std::string top_key_, args_key_, command_;
  bool capturing_ = false;
  // Set when a capture starts and not cleared afterwards, so a message has at most one.
  bool done_ = false;
  std::optional<std::vector<std::uint8_t>> bytes_;
  std::vector<std::set<std::string>> members_;  // the member names of each open object
  bool repeated_ = false;
};

}  // namespace

Result<Message, std::string> parse_message(std::string_view text) {
  if (!nesting_within(text, kMaxMessageDepth)) {
    return Err(fmt::format("nested deeper than {} levels", kMaxMessageDepth));
  }
  Json json;
  MessageReader reader(json, text.size());
  // False covers both a syntax error, including text after the JSON value, and an event method
  // that stopped the parse.
  if (!Json::sax_parse(text, &reader)) {
    return Err(std::string(reader.repeated_member() ? "a member is repeated" : "not JSON"));
  }
  if (!json.is_object()) return Err(std::string("not an object"));
  // A size of 3 together with the three names leaves no room for a further member. The test must
  // precede the lookups below, because operator[] on a mutable object would add a missing member
  // as null.
  if (json.size() != 3 || !json.contains("token") || !json.contains("cmd") || !json.contains("args")) {
    return Err(std::string("members other than token, cmd and args"));
  }
  const auto& token = json["token"];
  const auto& cmd = json["cmd"];
  auto& args = json["args"];
  if (!token.is_string()) return Err(std::string("token is not a string"));
  // Any name is a call: admission refuses the names it does not grant, whatever their
  // characters or length, and an admitted command reads its own arguments.
  if (!cmd.is_string()) return Err(std::string("cmd is not a string"));
  // A save_export call with "bytes": [1, 2] ends up with an empty list in args and the vector 1, 2
  // in bytes; a list containing 300 stays whole in args and bytes is absent.
  return Message{token.get<std::string>(), cmd.get<std::string>(), std::move(args), reader.take_bytes()};
}

std::optional<UploadAddress> read_upload_path(std::string_view path) {
  if (path.substr(0, kUploadPath.size()) != kUploadPath) return std::nullopt;
  path.remove_prefix(kUploadPath.size());
  // Takes the text up to the next slash and drops both from path. An empty field gives nothing, so
  // doubled slashes and missing fields are refused, and number may read the first character of
  // what it receives.
  const auto next = [&path]() -> std::optional<std::string_view> {
    const std::size_t slash = path.find('/');
    const std::string_view field = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (field.empty()) return std::nullopt;
    return field;
  };
  const auto number = [](std::optional<std::string_view> field) -> std::optional<std::uint64_t> {
    // No sign, no leading zero but for 0 itself, no more digits than 2^53 has.
    if (!field || field->size() > 16 || ((*field)[0] == '0' && field->size() > 1)) return std::nullopt;
    // Sixteen digits reach at most 9999999999999999, well within uint64_t, so the sum cannot
    // overflow before it is compared with 2^53, which is 9007199254740992.
    std::uint64_t n = 0;
    for (char c : *field) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > (std::uint64_t{1} << 53)) return std::nullopt;
    return n;
  };
  const auto id = next();
  if (!id || id->size() != 32 || !std::all_of(id->begin(), id->end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  const auto at = number(next());
  // Must run after the offset is taken and before the size is, when the size alone should remain.
  // With 8388608/20000000 after the id, the rest is 20000000 and passes; a trailing slash or a
  // further field leaves a slash and is refused.
  const bool last = path.find('/') == std::string_view::npos;
  const auto size = number(next());
  if (!at || !size || !last) return std::nullopt;
  return UploadAddress{std::string(*id), *at, *size};
}

void append_upload(Upload& upload, std::span<const std::uint8_t> part, std::uint64_t size) {
  // Before any byte has arrived, room is reserved for the told size, capped so that a huge claim
  // cannot ask for more than an upload may keep.
  if (upload.received == 0) upload.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxUploadBytes)));
  upload.received += part.size();
  // The inner min keeps the unsigned subtraction from wrapping. With 268435450 bytes held and a
  // part of 10, room is 7: seven bytes are kept, while received grows by the full 10, so offsets
  // still count what was sent.
  const std::size_t room = kMaxUploadBytes - std::min(upload.bytes.size(), kMaxUploadBytes);
  const std::size_t kept = std::min(part.size(), room);
  upload.bytes.insert(upload.bytes.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(kept));
}

bool append_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  // Built at compile time. Every character outside the alphabet maps to -1, "=" included, so
  // padding in a wrong place fails like any other bad character.
  static constexpr auto table = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
  }();
  // Empty text passes and appends nothing.
  if (text.size() % 4 != 0) return false;
  const std::size_t start = out.size();
  const std::size_t room = kMaxUploadBytes - std::min(start, kMaxUploadBytes);
  // Counts three bytes for each group, padding ignored, so it may be up to two too many; the final
  // resize corrects that. All writes go into this one allocation, which keeps the pointer below
  // valid.
  std::size_t kept = std::min(text.size() / 4 * 3, room);
  out.resize(start + kept);
  std::uint8_t* at = out.data() + start;
  std::size_t written = 0;
  // Bytes beyond the room are counted but not stored. The loop therefore still checks the whole
  // text, and bad characters past the limit are refused as well.
  const auto put = [&](std::uint8_t b) {
    if (written < kept) at[written] = b;
    ++written;
  };
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding only at the very end: "=" as the fourth character, or "==" as the last two.
    const int pad = last && text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    std::uint32_t group = 0;
    for (int j = 0; j < 4 - pad; ++j) {
      const std::int8_t v = table[static_cast<unsigned char>(text[i + j])];
      if (v < 0) {
        // Drops what this text added, including its complete groups, so the caller's earlier bytes
        // stand as they were.
        out.resize(start);
        return false;
      }
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    // Moves the bits to where a full group of 24 would have them. For "QQ==", Q is 16, the group
    // is 0x410, the shift by 12 gives 0x410000, and the single byte put is 0x41, the letter A.
    group <<= 6 * pad;
    put(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) put(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) put(static_cast<std::uint8_t>(group));
  }
  out.resize(start + std::min(written, kept));
  return true;
}

Json envelope(bool ok, Json value) {
  // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
  return Json{{"ok", ok}, {"value", std::move(value)}};
}

Json acl_refusal(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", bounded(command));
}

Json not_found(std::string_view command) { return fmt::format("Command {} not found", bounded(command)); }

std::string loggable_name(std::string_view command) {
  // Dumping as JSON turns a line break into an escape, so one name cannot spread over several log
  // lines. The replace handler substitutes invalid UTF-8 instead of throwing, so logging works for
  // any bytes.
  return Json(bounded(command)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

Result<ListenArgs, Json> read_listen_args(const Json& args, std::string_view command) {
  // Any other command name is read by the unlisten rules, so the caller must pass one of the two.
  const bool listen = command == "plugin:event|listen";
  const char* id_key = listen ? "handler" : "eventId";
  if (!args.is_object()) return Err(invalid_args("event", command, "expected an object"));
  // Unknown members are refused before missing ones: {"event": "x", "eventId": 3} sent to listen
  // fails on eventId, not on the absent handler.
  for (const auto& [key, value] : args.items()) {
    if (key != "event" && key != id_key) {
      return Err(invalid_args(key, command, fmt::format("unknown field `{}`, expected `event` or `{}`", key, id_key)));
    }
  }
  // Both presence tests must precede the lookups below, since operator[] on a const object
  // requires the key to exist.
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
  // Null counts as empty too, so it is accepted like {} and [].
  if (args.empty()) return Ok{};
  // The refusal names the object's first member; a list or a bare value has no names and is
  // reported as "0". begin() is valid because the empty case has returned already.
  const std::string key = args.is_object() ? args.begin().key() : "0";
  return Err(invalid_args(key, command, "the command takes no arguments"));
}

// The template goes through fmt, so each literal brace in the JavaScript is doubled and single
// braces mark the numbered values; a new value must keep its number in step with the argument
// list. The origin is used twice, for the page check and for the upload address. The last argument
// is the bare word true or false and chooses between scheme requests and base64 messages. The
// script writes token, cmd and args in that order, which MessageReader relies on to know the
// command before the list of bytes.
std::string injected_script(std::string_view label, std::string_view token, std::string_view origin) {
  // The values go in as JSON literals, never as raw text.
  return fmt::format(R"JS((() => {{
  "use strict";
  const label = {0};
  const token = {1};
  if (window.top !== window || location.origin !== {2}) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvu;
  if (!handler) return;
  const postToShell = handler.postMessage.bind(handler);
  // Frames see the message handler too, and a frame could learn the token: each call also
  // carries a fresh random id that only this document holds until the shell has asked it
  // (__ORVU_CONFIRM__), so the shell admits calls of the top document alone. Built-ins are
  // taken now, before any page script runs.
  const randomValues = crypto.getRandomValues.bind(crypto);
  const hex = "0123456789abcdef";
  const inFlight = Object.create(null);
  const callId = () => {{
    const bytes = randomValues(new Uint8Array(16));
    let id = "";
    for (let i = 0; i < bytes.length; i++) id += hex[bytes[i] >> 4] + hex[bytes[i] & 15];
    return id;
  }};
  const post = (message, upload) => {{
    const id = callId();
    inFlight[id] = true;
    const forget = () => {{ delete inFlight[id]; }};
    const sent = postToShell(upload === undefined ? [id, message] : [id, message, upload]);
    sent.then(forget, forget);
    return sent;
  }};
  const confirm = (id) => {{
    if (typeof id !== "string" || inFlight[id] !== true) return false;
    delete inFlight[id];
    return true;
  }};
  // An argument given as a Uint8Array travels as the JSON list of its byte values, except the
  // archive of save_export: that goes ahead of its call as the bodies of requests to the
  // application's own scheme under a random upload id, and the call's own message carries an
  // empty list in its place (bridge_message.h). The archive may be a Uint8Array or parts made
  // one at a time (an iterable of Uint8Array with its total `byteLength`), so the page never
  // holds it whole.
  const isBytes = (value) => value instanceof Uint8Array;
  const isParts = (value) => value !== null && typeof value === "object" && !Array.isArray(value) && !isBytes(value) && typeof value[Symbol.iterator] === "function";
  const fetchShell = window.fetch.bind(window);
  const uploadBase = {2} + {4};
  // Only the application's own scheme answers upload requests; a development server's page
  // posts its parts as messages of base64 text.
  const viaScheme = {6};
  const partBytes = viaScheme ? 8 * 1024 * 1024 : 3 * 1024 * 1024;
  const base64 = (bytes) => {{
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let binary = "";
    for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return btoa(binary);
  }};
  // The request holds its own copy of the bytes from the call on.
  const sendRequest = (upload, part, at, size) =>
    fetchShell(uploadBase + upload + "/" + at + "/" + size, {{ method: "POST", headers: {{ {5}: token }}, body: part }}).then((response) => response.json());
  const sendMessage = (upload, part, at, size) => {{
    const message = {{ token, upload, part: base64(part) }};
    // The first part tells the whole size, so the shell can keep the bytes in one piece.
    if (at === 0) message.size = size;
    return postToShell(message);
  }};
  const settle = (reply) => {{
    const value = reply && typeof reply.json === "string" ? JSON.parse(reply.json) : reply && reply.value;
    if (reply && reply.ok === true) return value;
    if (reply && reply.ok === false) throw value;
    throw new Error("the shell gave no answer");
  }};
  // Each part is sent as soon as it is made, and the next is made while it crosses.
  const upload = async (archive, message) => {{
    const upload = callId();
    const size = isBytes(archive) ? archive.length : archive.byteLength;
    if (!Number.isSafeInteger(size) || size < 0) throw new TypeError("an archive's byteLength must be its size");
    const parts = (isBytes(archive) ? [archive] : archive)[Symbol.iterator]();
    const take = () => {{
      const next = parts.next();
      if (next.done) return null;
      if (!isBytes(next.value)) throw new TypeError("an archive's parts must be Uint8Arrays");
      return next.value;
    }};
    const send = viaScheme ? sendRequest : sendMessage;
    let at = 0;
    for (let bytes = take(); bytes !== null; ) {{
      let next;
      for (let from = 0; from < bytes.length; from += partBytes) {{
        const part = bytes.subarray(from, from + partBytes);
        const sent = send(upload, part, at, size);
        sent.catch(() => null);
        if (from + partBytes >= bytes.length) next = take();
        const reply = await sent;
        // A refused part answers for the call.
        if (!reply || reply.ok !== true) return reply;
        at += part.length;
      }}
      bytes = next === undefined ? take() : next;
    }}
    return post(message, upload);
  }};
  const invoke = (cmd, args) => {{
    if (typeof cmd !== "string") return Promise.reject(new TypeError("the command name must be a string"));
    let message;
    let archive = null;
    try {{
      const plain = args === undefined || args === null || typeof args !== "object" || Array.isArray(args) || !Object.values(args).some((v) => isBytes(v) || (cmd === "save_export" && isParts(v)));
      let sent = args === undefined ? {{}} : args;
      if (!plain) {{
        // No prototype: a member named "__proto__" stays a member.
        sent = Object.create(null);
        for (const key of Object.keys(args)) {{
          const value = args[key];
          if (cmd === "save_export" && key === "bytes" && (isBytes(value) || isParts(value))) {{
            archive = value;
            sent[key] = [];
          }} else {{
            sent[key] = isBytes(value) ? Array.from(value) : value;
          }}
        }}
      }}
      message = JSON.stringify({{ token, cmd, args: sent }});
    }} catch (error) {{
      return Promise.reject(error);
    }}
    return (archive ? upload(archive, message) : post(message)).then(settle);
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
  define("__ORVU_CONFIRM__", confirm);
}})();
)JS",
                     Json(label).dump(), Json(token).dump(), Json(origin).dump(), kCloseLimitMs, Json(kUploadPath).dump(),
                     Json(kUploadTokenHeader).dump(), origin == kAppOrigin ? "true" : "false");
}

}  // namespace notes_desktop_lib::platform::bridge
