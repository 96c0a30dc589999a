/*
 * Feeds literal messages, names, addresses and base64 text to the bridge's functions and compares
 * results and refusal texts word for word, so rewording a refusal breaks a test here. A call is
 * followed in pieces: its text is split into token, command and arguments, an archive's bytes are
 * lifted out of the arguments, and the answer goes into an envelope, while uploads have their own
 * address and append functions. Tests with a table loop over it and print the row's label on
 * failure. No state is shared between tests, so their order does not matter. The last two cover
 * the bus name, object path and text of the single-instance hand-over.
 */
#include "platform/bridge_message.h"

#include <gtest/gtest.h>

#include "platform/single_instance.h"

namespace notes_desktop_lib::platform::bridge {
namespace {

// Only what is structurally not a call is refused here; any name and any arguments go on to
// admission, which refuses unknown names with the ACL text, and to the command's own readers.
TEST(BridgeMessage, AcceptsEveryCallAndRefusesWhatIsNotOne) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // null: accepted
  };
  // Parsing sets no limit at this length. Names are shortened only when a refusal or log text is
  // made from them, see RefusalsEchoANameOnlyUpToABound.
  const std::string long_name(200, 'a');
  const Case cases[] = {
      {"object arguments", R"({"token":"t","cmd":"app_info","args":{}})", nullptr},
      {"positional arguments", R"({"token":"t","cmd":"save_export","args":["a.zip",[1,2]]})", nullptr},
      {"a name with a blank", R"({"token":"t","cmd":"app info","args":{}})", nullptr},
      {"an empty name", R"({"token":"t","cmd":"","args":{}})", nullptr},
      {"a non-ASCII name", R"({"token":"t","cmd":"app_infö","args":{}})", nullptr},
      {"a name with a control character", "{\"token\":\"t\",\"cmd\":\"app\\u0000\",\"args\":{}}", nullptr},
      {"a 200-character name", R"({"token":"t","cmd":")" + long_name + R"(","args":{}})", nullptr},
      {"null arguments", R"({"token":"t","cmd":"app_info","args":null})", nullptr},
      {"arguments as a string", R"({"token":"t","cmd":"app_info","args":"x"})", nullptr},
      {"not JSON", "app_info", "not JSON"},
      {"a bare string", R"("app_info")", "not an object"},
      {"no token", R"({"cmd":"app_info","args":{}})", "members other than token, cmd and args"},
      {"no arguments member", R"({"token":"t","cmd":"app_info","x":{}})", "members other than token, cmd and args"},
      {"an extra member", R"({"token":"t","cmd":"app_info","args":{},"label":"settings"})",
       "members other than token, cmd and args"},
      {"a numeric token", R"({"token":1,"cmd":"app_info","args":{}})", "token is not a string"},
      {"a numeric name", R"({"token":"t","cmd":7,"args":{}})", "cmd is not a string"},
      {"a null name", R"({"token":"t","cmd":null,"args":{}})", "cmd is not a string"},
      // A repeated member: the byte capture and the argument reader could read different ones.
      {"arguments given twice",
       R"({"token":"","cmd":"save_export","args":{"bytes":[]},"args":{}})", "a member is repeated"},
      {"a name given twice", R"({"token":"t","cmd":"app_info","cmd":"save_export","args":{}})",
       "a member is repeated"},
      {"an argument given twice",
       R"({"token":"t","cmd":"save_export","args":{"fileName":"a.zip","bytes":[1],"fileName":"b.zip"}})",
       "a member is repeated"},
      {"bytes given twice", R"({"token":"t","cmd":"save_export","args":{"bytes":[1],"bytes":[2,3]}})",
       "a member is repeated"},
      {"a member repeated deeper down",
       R"({"token":"t","cmd":"set_menu_shortcuts","args":{"shortcuts":{"find":null,"find":null}}})",
       "a member is repeated"},
      {"one name in different objects",
       R"({"token":"t","cmd":"x","args":{"a":{"a":1},"b":[{"a":2},{"a":3}]}})", nullptr},
  };
  // The ASSERT checks leave the whole test at the first wrong row, so later rows are not run. They
  // have to come first because error() and the parsed members are read right after them.
  for (const auto& c : cases) {
    auto parsed = parse_message(c.text);
    if (c.error) {
      ASSERT_FALSE(parsed.ok()) << c.name;
      EXPECT_EQ(parsed.error(), c.error) << c.name;
    } else {
      ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
      // Each accepted row must carry the token "t", or this fixed comparison fails.
      EXPECT_EQ(parsed->token, "t") << c.name;
      EXPECT_EQ(Json::parse(c.text)["cmd"], parsed->command) << c.name;
    }
  }
}

// A message nested beyond the bound is refused before it is parsed or copied: the parser's
// copies recurse, and 100,000 levels from a page (or a frame without the token) overflowed the
// main thread's stack. Brackets inside strings are text, not nesting.
TEST(BridgeMessage, RefusesNestingBeyondTheBoundBeforeReadingIt) {
  // Puts the given number of lists into args, with inner inside the deepest one. The message
  // object is a level of its own: nested(2) yields args of [[]] and a message three levels deep.
  const auto nested = [](std::size_t levels, const std::string& inner = "") {
    return R"({"token":"x","cmd":"app_info","args":)" + std::string(levels, '[') + inner + std::string(levels, ']') + "}";
  };
  // These brackets are never closed, so they are usable only as the content of a JSON string.
  const std::string brackets(100000, '[');
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The refusal text names 256 levels: 255 lists plus the message object just fit, and 256 lists
  // make 257 and are refused. The row of 300 opening braces is not valid JSON either, yet it
  // expects the depth error, which pins that depth is checked before syntax. In the escaped-quote
  // row, a scan that ended the string at \" would count the 100,000 brackets after it and refuse
  // the message.
  const Case cases[] = {
      {"at the bound, the message object included", nested(kMaxMessageDepth - 1), true},
      {"one level past the bound", nested(kMaxMessageDepth), false},
      {"objects count like arrays", R"({"token":"x","cmd":"c","args":)" + std::string(300, '{') + "}", false},
      {"100,000 levels (200 KB)", nested(100000), false},
      {"100,000 brackets inside a string", R"({"token":")" + brackets + R"(","cmd":"app_info","args":{}})", true},
      {"an escaped quote does not end the string",
       R"({"token":"\")" + brackets + R"(","cmd":"app_info","args":{}})", true},
      {"an escaped backslash ends before the quote", nested(kMaxMessageDepth - 1, R"("\\")"), true},
  };
  for (const auto& c : cases) {
    auto parsed = parse_message(c.text);
    // The error text is appended only when parsing failed, because an accepted result has no error
    // to read.
    EXPECT_EQ(parsed.ok(), c.accepted) << c.name << (parsed.ok() ? "" : ": " + parsed.error());
    // EXPECT lets the loop go on after a mismatch, so a row that was wrongly accepted must be kept
    // away from error() here.
    if (!c.accepted && !parsed.ok()) {
      EXPECT_EQ(parsed.error(), "nested deeper than 256 levels") << c.name;
    }
    // For the row at the bound args is still 255 lists deep, so the copy and the dump recurse that
    // far and show that the bound leaves them enough stack.
    if (parsed.ok()) {
      // What the bridge does with an accepted message: copy it and write it out.
      Json copy = parsed->args;
      EXPECT_FALSE(copy.dump().empty()) << c.name;
    }
  }
}

// An archive's bytes go straight into a byte vector, never into a tree of some 16 bytes a
// byte. Whatever is not a plain list of bytes stays in the arguments exactly as the ordinary
// parser reads it, so the command's reader refuses it with its usual message.
TEST(BridgeMessage, ReadsAnArchiveStraightIntoBytes) {
  // An empty vector and an absent one mean different things: the list [] is captured as zero
  // bytes, while a list that was not captured has no vector at all.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::uint8_t>> bytes;  // absent: the list stays in the arguments
  };
  // The list is pasted in unquoted, so a row can pass any JSON value as bytes. The command has to
  // stand before args: with args first, as one row below has it, the list is not captured.
  const auto call = [](const std::string& cmd, const std::string& list) {
    return R"({"token":"t","cmd":")" + cmd + R"(","args":{"fileName":"a.zip","bytes":)" + list + "}}";
  };
  using Bytes = std::vector<std::uint8_t>;
  // Capture needs the command save_export, args given as an object, and bytes directly inside it.
  // One unfit element spoils the whole list: [0,255,256] leaves all three numbers in the
  // arguments, although the first two would fit a byte. The spelling counts as well as the value,
  // so 2.0 is not taken for 2.
  const Case cases[] = {
      {"bytes", call("save_export", "[0,1,127,255]"), Bytes{0, 1, 127, 255}},
      {"an empty list", call("save_export", "[]"), Bytes{}},
      {"256", call("save_export", "[0,255,256]"), std::nullopt},
      {"a negative number", call("save_export", "[1,-1,2]"), std::nullopt},
      {"a fraction", call("save_export", "[1,1.5]"), std::nullopt},
      {"a whole number written as a fraction", call("save_export", "[1,2.0]"), std::nullopt},
      {"a string", call("save_export", R"([1,"2"])"), std::nullopt},
      {"null", call("save_export", "[1,null]"), std::nullopt},
      {"a nested list", call("save_export", "[1,[2],3]"), std::nullopt},
      {"a nested object", call("save_export", R"([1,{"a":2}])"), std::nullopt},
      {"text instead of a list", call("save_export", R"("AAEC")"), std::nullopt},
      {"another command", call("open_external", "[1,2]"), std::nullopt},
      {"the arguments before the name",
       R"({"token":"t","args":{"fileName":"a.zip","bytes":[1,2]},"cmd":"save_export"})", std::nullopt},
      {"positional arguments", R"({"token":"t","cmd":"save_export","args":["a.zip",[1,2]]})", std::nullopt},
      {"bytes inside another argument", R"({"token":"t","cmd":"save_export","args":{"x":{"bytes":[1]}}})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_message(c.text);
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error();
    // The ordinary parser's reading of args is the yardstick. It holds unchanged for lists that
    // were not captured.
    auto plain = Json::parse(c.text)["args"];
    EXPECT_EQ(parsed->bytes, c.bytes) << c.name;
    // A captured list leaves an empty array in its place, so [0,1,127,255] ends as four bytes plus
    // arguments that still have fileName and a bytes member of []. The member itself does not
    // disappear.
    if (c.bytes) {
      plain["bytes"] = Json::array();
    }
    EXPECT_EQ(parsed->args, plain) << c.name;
    EXPECT_EQ(parsed->command, Json::parse(c.text)["cmd"]) << c.name;
  }
  // A megabyte of archive arrives whole.
  std::string list = "[";
  // The list text and the expected bytes are built side by side, so the comparison at the end
  // needs no second parser.
  Bytes expected;
  for (int i = 0; i < (1 << 20); ++i) {
    // The cast keeps the low eight bits: i = 37 gives 259 and stores 3. As 7 and 256 share no
    // factor, each run of 256 elements goes through all the byte values, so a lost or swapped
    // stretch shows up.
    expected.push_back(static_cast<std::uint8_t>(i * 7));
    // The number is written from the stored byte, not from i * 7, which would soon exceed 255 and
    // keep the list from being captured. The last element closes the list instead of adding a
    // comma.
    list += std::to_string(expected.back()) + (i + 1 < (1 << 20) ? "," : "]");
  }
  auto big = parse_message(call("save_export", list));
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->bytes, expected);
}

// A refusal holds the name as it came, while the logged form is quoted and escaped like a JSON
// string, so a line break in a name cannot begin a new log line. Both are cut at the same place
// and marked with an ellipsis.
TEST(BridgeMessage, RefusalsEchoANameOnlyUpToABound) {
  struct Case {
    const char* name;
    std::string command;
    std::string refusal;
    std::string logged;
  };
  const std::string at_bound(256, 'a');
  // 255 ASCII bytes, then a two-byte letter across the bound: the cut keeps whole characters.
  const std::string across = std::string(255, 'b') + "\xC3\xB6" + "tail";
  // The bound is 256 bytes, not characters: 256 letters pass whole, and with xyz added the three
  // extra ones become an ellipsis. In the row cut inside a character, the two-byte letter would
  // fill bytes 256 and 257, so it is dropped entirely and 255 letters remain. The
  // control-character name is built with the explicit length 6, since a plain C string would end
  // at its NUL.
  const Case cases[] = {
      {"blank", "app info", "Command app info not allowed by ACL", "\"app info\""},
      {"non-ASCII", "app_infö", "Command app_infö not allowed by ACL", "\"app_infö\""},
      {"control character", std::string("app\n\0x", 6), "Command " + std::string("app\n\0x", 6) + " not allowed by ACL",
       "\"app\\n\\u0000x\""},
      {"200 characters", std::string(200, 'z'), "Command " + std::string(200, 'z') + " not allowed by ACL",
       "\"" + std::string(200, 'z') + "\""},
      {"at the bound", at_bound, "Command " + at_bound + " not allowed by ACL", "\"" + at_bound + "\""},
      {"past the bound", at_bound + "xyz", "Command " + at_bound + "… not allowed by ACL", "\"" + at_bound + "…\""},
      {"cut between bytes of a character", across, "Command " + std::string(255, 'b') + "… not allowed by ACL",
       "\"" + std::string(255, 'b') + "…\""},
      {"a megabyte", std::string(1 << 20, 'm'), "Command " + std::string(256, 'm') + "… not allowed by ACL",
       "\"" + std::string(256, 'm') + "…\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acl_refusal(c.command), Json(c.refusal)) << c.name;
    EXPECT_EQ(loggable_name(c.command), c.logged) << c.name;
  }
}

// One reader serves both commands, and the command decides which member holds the id: handler for
// listen, eventId for unlisten. A missing, unknown or malformed member is refused with a text
// naming that member and the command.
TEST(BridgeMessage, ListenArguments) {
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    const char* error;  // null: accepted
  };
  // Zero, negative and fractional ids share one refusal text. The unknown-field row has both
  // required members, so the extra one alone causes its refusal.
  static const Case cases[] = {
      {"listen", "plugin:event|listen", R"({"event":"deep-link-received","handler":3})", nullptr},
      {"unlisten", "plugin:event|unlisten", R"({"event":"deep-link-received","eventId":3})", nullptr},
      {"missing id", "plugin:event|listen", R"({"event":"x"})",
       "invalid args `handler` for command `plugin:event|listen`: command plugin:event|listen missing required key handler"},
      {"missing event", "plugin:event|unlisten", R"({"eventId":1})",
       "invalid args `event` for command `plugin:event|unlisten`: command plugin:event|unlisten missing required key event"},
      {"unknown field", "plugin:event|listen", R"({"event":"x","handler":1,"target":"main"})",
       "invalid args `target` for command `plugin:event|listen`: unknown field `target`, expected `event` or `handler`"},
      {"event name with a dot", "plugin:event|listen", R"({"event":"a.b","handler":1})",
       "invalid args `event` for command `plugin:event|listen`: Event name must include only alphanumeric characters, "
       "`-`, `/`, `:` and `_`."},
      {"id zero", "plugin:event|listen", R"({"event":"x","handler":0})",
       "invalid args `handler` for command `plugin:event|listen`: expected a positive integer"},
      {"negative id", "plugin:event|listen", R"({"event":"x","handler":-4})",
       "invalid args `handler` for command `plugin:event|listen`: expected a positive integer"},
      {"fractional id", "plugin:event|listen", R"({"event":"x","handler":1.5})",
       "invalid args `handler` for command `plugin:event|listen`: expected a positive integer"},
  };
  for (const auto& c : cases) {
    auto read = read_listen_args(nlohmann::json::parse(c.args), c.command);
    if (c.error) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
    } else {
      ASSERT_TRUE(read.ok()) << c.name;
      // The accepted rows are compared with fixed values, so a new one must use this event and the
      // id 3 too, whichever member carries the id.
      EXPECT_EQ(read->event, "deep-link-received");
      EXPECT_EQ(read->id, 3);
    }
  }
}

TEST(BridgeMessage, RefusalsArePlainStringsAndTheEnvelopeCarriesThemAsTheyStand) {
  EXPECT_EQ(acl_refusal("plugin:event|emit"), nlohmann::json("Command plugin:event|emit not allowed by ACL"));
  EXPECT_EQ(not_found("app_info"), nlohmann::json("Command app_info not found"));
  // A list of pairs that each start with a string becomes a JSON object, here with the members
  // kind and message.
  const nlohmann::json ipc_error = {{"kind", "internal"}, {"message", "internal error"}};
  // The whole text is compared, so member order counts as well. The error object is nested as it
  // is, not turned into a string first.
  EXPECT_EQ(envelope(false, ipc_error).dump(), R"({"ok":false,"value":{"kind":"internal","message":"internal error"}})");
  // A command without a result still gets a value member, holding null.
  EXPECT_EQ(envelope(true, nullptr).dump(), R"({"ok":true,"value":null})");
}

TEST(BridgeMessage, TheInjectedScriptCarriesItsValuesAsLiterals) {
  // A label or token can never end the string literal it sits in.
  const std::string script = injected_script("ma\"in\n</script>", "to\\ken", "orvu-app://localhost");
  // The raw string shows the text as it stands in the script: the label's quote and line break
  // appear there as \" and \n, so neither can close or break the literal.
  EXPECT_NE(script.find(R"(const label = "ma\"in\n</script>";)"), std::string::npos) << script;
  EXPECT_NE(script.find(R"(const token = "to\\ken";)"), std::string::npos);
  // The third argument ends up in a comparison with the page's own origin.
  EXPECT_NE(script.find(R"(location.origin !== "orvu-app://localhost")"), std::string::npos);
}

// The address of an upload part: the id as the script makes it, then the offset and the whole
// size in plain decimal; anything else is refused.
TEST(BridgeMessage, ReadsUploadAddresses) {
  // An id is exactly 32 lower-case hexadecimal digits; the rows with upper-case digits and with a
  // short id are refused.
  const std::string id = "0123456789abcdef0123456789abcdef";
  // The id is joined on directly, so the separator before it has to be part of kUploadPath.
  const std::string base = std::string(kUploadPath) + id;
  struct Case {
    std::string name;
    std::string path;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;
  };
  // Both numbers may go up to 2 to the power of 53, which is 9007199254740992, and one more is
  // refused: a JavaScript number cannot hold that value exactly. Each number has a single accepted
  // spelling, so 0 is read but 01 and +1 are not. Exactly two fields must follow the id.
  const Case cases[] = {
      {"the first part", base + "/0/300000", std::pair<std::uint64_t, std::uint64_t>{0, 300000}},
      {"a later part", base + "/8388608/100000000", std::pair<std::uint64_t, std::uint64_t>{8388608, 100000000}},
      {"the largest safe integers", base + "/9007199254740992/9007199254740992", std::pair<std::uint64_t, std::uint64_t>{1ull << 53, 1ull << 53}},
      {"past them", base + "/9007199254740993/1", std::nullopt},
      {"no size", base + "/0", std::nullopt},
      {"a trailing slash", base + "/0/1/", std::nullopt},
      {"one field more", base + "/0/1/2", std::nullopt},
      {"a leading zero", base + "/01/1", std::nullopt},
      {"a sign", base + "/+1/1", std::nullopt},
      {"an empty offset", base + "//1", std::nullopt},
      {"upper-case hex", std::string(kUploadPath) + "0123456789ABCDEF0123456789abcdef/0/1", std::nullopt},
      {"a short id", std::string(kUploadPath) + "0123/0/1", std::nullopt},
      {"another path", "/__orvu__/uploads/" + id + "/0/1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto address = read_upload_path(c.path);
    // Past this check the address and the expectation are either both present or both absent, so
    // after the continue below both can be dereferenced.
    ASSERT_EQ(address.has_value(), c.expected.has_value()) << c.name;
    if (!address) continue;
    EXPECT_EQ(address->id, id) << c.name;
    EXPECT_EQ(address->at, c.expected->first) << c.name;
    EXPECT_EQ(address->size, c.expected->second) << c.name;
  }
}

// An upload request's parts are kept in order and no more than one byte past the largest
// export, however much is sent; every byte sent still counts for where the next part starts.
TEST(BridgeMessage, UploadRequestsKeepTheirPartsUpToTheLargestExport) {
  Upload upload;
  const std::vector<std::uint8_t> first{1, 2, 3};
  // The last argument is the size of the whole upload, not of this part: 5 is announced while
  // three bytes arrive.
  append_upload(upload, first, 5);
  EXPECT_GE(upload.bytes.capacity(), 5u) << "the first part makes room for the whole size told";
  append_upload(upload, std::vector<std::uint8_t>{4, 5}, 5);
  EXPECT_EQ(upload.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(upload.received, 5u);

  // Starts two bytes short of the limit. Both members are set by hand because received is kept
  // separately from the length of bytes, and the two must agree until the limit is reached.
  Upload large;
  large.bytes.assign(kMaxUploadBytes - 2, 0);
  large.received = kMaxUploadBytes - 2;
  // Three bytes meet two free places: 1 and 2 are kept and 3 is dropped. The zeros put in before
  // make the two new values easy to tell apart.
  append_upload(large, std::vector<std::uint8_t>{1, 2, 3}, kMaxUploadBytes + 1);
  EXPECT_EQ(large.bytes.size(), kMaxUploadBytes);
  EXPECT_EQ(large.bytes[kMaxUploadBytes - 2], 1);
  EXPECT_EQ(large.bytes.back(), 2);
  // The upload is full now, so nothing of this part is kept.
  append_upload(large, std::vector<std::uint8_t>{1, 2, 3}, kMaxUploadBytes + 1);
  EXPECT_EQ(large.bytes.size(), kMaxUploadBytes);
  // Dropped bytes are counted: limit - 2, plus 3, plus 3 gives limit + 4. If only kept bytes
  // counted, the next part's offset would no longer match what the sender has sent.
  EXPECT_EQ(large.received, kMaxUploadBytes + 4);
}

// An archive's parts: every byte value survives, padding only closes the text, and a
// malformed part leaves what came before untouched.
TEST(BridgeMessage, DecodesUploadPartsOfBase64) {
  std::string all;  // base64 of the bytes 0 to 255, made here without a decoder
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // 256 is 85 groups of three and one byte over, so the text also ends in a padded group.
  for (int i = 0; i < 256; i += 3) {
    const int n = std::min(3, 256 - i);
    // Packs up to three bytes into 24 bits, the first one highest, with zeros for missing ones.
    // The bytes 0, 1, 2 give 0x000102, which is written as AAEC.
    std::uint32_t group = static_cast<std::uint32_t>(i) << 16 | (n > 1 ? (i + 1) << 8 : 0) | (n > 2 ? i + 2 : 0);
    // n bytes need n + 1 characters and the rest of the four is padding. The last group holds only
    // 255, so it becomes /w== here.
    for (int j = 0; j < 4; ++j) all += j <= n ? alphabet[(group >> (18 - 6 * j)) & 63] : '=';
  }
  std::vector<std::uint8_t> every;
  ASSERT_TRUE(append_base64(all, every));
  ASSERT_EQ(every.size(), 256u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(every[i], i) << i;

  struct Case {
    const char* name;
    const char* text;
    std::vector<std::uint8_t> expected;  // after {9}; only {9} when refused
    bool ok;
  };
  // A refused text adds nothing, even if it starts well: AQ==AQID does not leave the 1 that its
  // first group stands for. The URL-alphabet and non-ASCII rows are four bytes long, so their
  // length is in order and their characters alone cause the refusal.
  const Case cases[] = {
      {"empty", "", {9}, true},
      {"a whole group", "AQID", {9, 1, 2, 3}, true},
      {"one padding character", "AQI=", {9, 1, 2}, true},
      {"two padding characters", "AQ==", {9, 1}, true},
      {"the top values", "////", {9, 255, 255, 255}, true},
      {"not a whole group", "AQI", {9}, false},
      {"padding inside", "AQ==AQID", {9}, false},
      {"only padding", "====", {9}, false},
      {"a line break", "AQID\nAQID", {9}, false},
      {"the URL alphabet", "-_-_", {9}, false},
      {"a character past ASCII", "AQ\xc3\xa9", {9}, false},
  };
  for (const auto& c : cases) {
    // The 9 already present shows that decoded bytes are appended, and that a refusal does not
    // clear the vector.
    std::vector<std::uint8_t> out{9};
    EXPECT_EQ(append_base64(c.text, out), c.ok) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// An upload keeps no more than one byte past the largest export, however much is posted.
TEST(BridgeMessage, AnUploadStopsGrowingPastTheLargestExport) {
  // The base64 way in obeys the same limit as append_upload: of the decoded 1, 2, 3 only the first
  // two find room.
  std::vector<std::uint8_t> out(kMaxUploadBytes - 2, 0);
  ASSERT_TRUE(append_base64("AQID", out));
  EXPECT_EQ(out.size(), kMaxUploadBytes);
  EXPECT_EQ(out[kMaxUploadBytes - 2], 1);
  EXPECT_EQ(out.back(), 2);
  // Text that is well formed is reported as a success even when none of its bytes are kept, so the
  // result says nothing about how much was stored.
  ASSERT_TRUE(append_base64("AQID", out));
  EXPECT_EQ(out.size(), kMaxUploadBytes);
}

// The bus name only gets a suffix. In the object path dots become slashes and a hyphen becomes an
// underscore, because D-Bus allows only letters, digits and underscores between the slashes.
TEST(SingleInstance, BusNameAndObjectPath) {
  EXPECT_EQ(single_instance_bus_name("app.orvunotes.desktop"), "app.orvunotes.desktop.SingleInstance");
  EXPECT_EQ(single_instance_object_path("app.orvunotes.desktop"), "/app/orvunotes/desktop/SingleInstance");
  EXPECT_EQ(single_instance_object_path("org.my-app.x"), "/org/my_app/x/SingleInstance");
}

// What a second launch sends in place of an argument or folder name that is not UTF-8.
TEST(SingleInstance, TextThatIsNotUtf8TravelsWithItsBrokenBytesEscaped) {
  struct Case {
    const char* name;
    std::string text;
    std::string sent;
  };
  // Only bytes that belong to no well-formed sequence are escaped, as a percent sign and two
  // upper-case hexadecimal digits. In the cut-sequence row the first C3 is followed by a slash, so
  // C3 alone becomes %C3, the slash stays and the complete C3 A9 after it is kept. Overlong forms
  // and surrogates count as broken, and each of their bytes is escaped.
  const Case cases[] = {
      {"ASCII", "orvu://note/a-1", "orvu://note/a-1"},
      {"well-formed UTF-8", "orvu://tag/caf\xc3\xa9 \xf0\x9f\x98\x80", "orvu://tag/caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a stray byte", "orvu://note/ab\xff", "orvu://note/ab%FF"},
      {"a cut sequence before a good one", "/home/\xc3/\xc3\xa9", "/home/%C3/\xc3\xa9"},
      {"an overlong form", "\xc0\xafx", "%C0%AFx"},
      {"a surrogate", "\xed\xa0\x80", "%ED%A0%80"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bus_text(c.text), c.sent) << c.name;
}

}  // namespace
}  // namespace notes_desktop_lib::platform::bridge
