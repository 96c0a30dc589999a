/*
 * Checks the parser through tables of input and expected outcome. In the first test each result,
 * whether link, failure or error, is flattened into one string, and the expected side is built by
 * the same serialisation, so a single comparison covers the kind of outcome and its serialised
 * fields. The second test calls query_value alone, where decoding can be seen without routing
 * around it.
 */
#include "deep_link/parse.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::deep_link {
namespace {

// One scheme only, so that "notes" and "https" in the table count as unregistered.
const std::vector<std::string> kSchemes = {"orvu"};

// The leading word keeps the three outcomes apart, and a mismatch prints as readable text.
std::string describe(const Parsed& p) {
  if (const auto* link = std::get_if<DeepLink>(&p)) return "link " + deep_link_to_json(*link).dump();
  if (const auto* failure = std::get_if<AuthCallbackFailure>(&p)) {
    return "failure " + nlohmann::ordered_json(*failure).dump();
  }
  return "rejected " + std::get<DeepLinkError>(p).message();
}

// These build the expected side with the prefixes and JSON calls of describe, so the table need
// not spell out any JSON.
std::string link(const DeepLink& l) { return "link " + deep_link_to_json(l).dump(); }
std::string failure(const AuthCallbackFailure& f) { return "failure " + nlohmann::ordered_json(f).dump(); }
std::string rejected(const std::string& message) { return "rejected " + message; }

TEST(DeepLinkParse, Routes) {
  const std::string id64(64, 'a');
  // 128 + 1 + 127 makes exactly 256 bytes while each segment stays well below the limit, so the
  // row that adds "z" for 257 fails on the joined tag and not on a segment.
  const std::string tag256 = std::string(128, 'x') + "/" + std::string(127, 'y');
  // Longer than the 256 characters a description may keep, so the last 44 must be cut.
  const std::string long_description(300, 'd');
  struct Case {
    const char* name;
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"note", "orvu://note/abc_DEF-123", link(OpenNote{"abc_DEF-123"})},
      {"note id of 64", "orvu://note/" + id64, link(OpenNote{id64})},
      {"note id of 65", "orvu://note/" + id64 + "a", rejected("invalid parameter `noteId`")},
      {"note id with a dot", "orvu://note/a.b", rejected("invalid parameter `noteId`")},
      {"note with two segments", "orvu://note/a/b", rejected("invalid parameter `noteId`")},
      {"note without segment", "orvu://note", rejected("invalid parameter `noteId`")},
      {"note with only a slash", "orvu://note/", rejected("invalid parameter `noteId`")},
      {"note id percent-encoded", "orvu://note/%61b", link(OpenNote{"ab"})},
      {"trailing slash skipped", "orvu://note/abc/", link(OpenNote{"abc"})},
      {"fragment ignored", "orvu://note/abc#x", link(OpenNote{"abc"})},
      {"upper-case scheme", "ORVU://note/abc", link(OpenNote{"abc"})},
      {"upper-case host", "orvu://NOTE/abc", rejected("unknown route")},
      {"other scheme", "notes://note/abc", rejected("scheme `notes` is not registered")},
      {"web scheme", "https://note/abc", rejected("scheme `https` is not registered")},
      {"not a url", "note/abc", rejected("unknown route")},
      {"no host", "orvu:note/abc", rejected("unknown route")},
      {"empty host", "orvu:///note/abc", rejected("unknown route")},
      {"unknown host", "orvu://notes/abc", rejected("unknown route")},
      {"tag", "orvu://tag/projects/garden", link(OpenTag{"projects/garden"})},
      {"tag with an empty segment", "orvu://tag/a//b", link(OpenTag{"a/b"})},
      {"tag decoded", "orvu://tag/caf%C3%A9%20bar", link(OpenTag{"caf\xC3\xA9 bar"})},
      {"tag with encoded hash", "orvu://tag/a%23b", rejected("invalid parameter `tag`")},
      {"tag with encoded control", "orvu://tag/a%09b", rejected("invalid parameter `tag`")},
      {"tag with encoded C1 control", "orvu://tag/a%C2%85b", rejected("invalid parameter `tag`")},
      {"tag of 256 bytes", "orvu://tag/" + tag256, link(OpenTag{tag256})},
      {"tag of 257 bytes", "orvu://tag/" + tag256 + "z", rejected("invalid parameter `tag`")},
      {"tag without segment", "orvu://tag/", rejected("unknown route")},
      {"segment not UTF-8", "orvu://tag/%FF", rejected("invalid parameter `path`")},
      {"segment over 256 bytes", "orvu://tag/" + std::string(257, 'x'), rejected("invalid parameter `path`")},
      {"path checked before the route", "orvu://nowhere/%FF", rejected("invalid parameter `path`")},
      {"callback", "orvu://auth/callback?code=c0de&state=st4te", link(AuthCallback{"c0de", "st4te", std::nullopt})},
      {"callback with issuer", "orvu://auth/callback?state=s&code=c&iss=https%3A%2F%2Fid.example",
       link(AuthCallback{"c", "s", "https://id.example"})},
      {"first pair wins even when invalid", "orvu://auth/callback?code=&code=c&state=s",
       rejected("invalid parameter `code`")},
      {"empty code", "orvu://auth/callback?code=&state=s", rejected("invalid parameter `code`")},
      {"code with a space", "orvu://auth/callback?code=a+b&state=s", rejected("invalid parameter `code`")},
      {"code of 257 bytes", "orvu://auth/callback?code=" + std::string(257, 'c') + "&state=s",
       rejected("invalid parameter `code`")},
      {"no state", "orvu://auth/callback?code=c", rejected("invalid parameter `state`")},
      {"invalid iss counts as absent", "orvu://auth/callback?code=c&state=s&iss=a%20b",
       link(AuthCallback{"c", "s", std::nullopt})},
      {"auth elsewhere", "orvu://auth/other?code=c&state=s", rejected("unknown route")},
      {"oauth error", "orvu://auth/callback?error=access_denied&state=s",
       failure({"access_denied", std::nullopt, "s", std::nullopt})},
      {"oauth error beside a code", "orvu://auth/callback?error=server_error&code=&state=s&iss=i",
       failure({"server_error", std::nullopt, "s", "i"})},
      {"oauth error with slashes around", "orvu://auth//callback//?error=x",
       failure({"x", std::nullopt, std::nullopt, std::nullopt})},
      {"oauth error with a hyphen", "orvu://auth/callback?error=access-denied", rejected("invalid parameter `code`")},
      {"oauth error of another scheme", "notes://auth/callback?error=x", rejected("scheme `notes` is not registered")},
      {"error description decoded and cleaned", "orvu://auth/callback?error=x&error_description=Tab%09and%0Aline+%E2%9C%93",
       failure({"x", "Tabandline \xE2\x9C\x93", std::nullopt, std::nullopt})},
      {"error description of only controls", "orvu://auth/callback?error=x&error_description=%0A",
       failure({"x", "", std::nullopt, std::nullopt})},
      {"error description cut at 256 after cleaning",
       "orvu://auth/callback?error=x&error_description=%09" + long_description,
       failure({"x", std::string(256, 'd'), std::nullopt, std::nullopt})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_deep_link(c.url, kSchemes)), c.expected) << c.name << ": " << c.url;
  }
}

TEST(DeepLinkParse, QueryValueReadsTheFormEncoding) {
  struct Case {
    const char* query;
    const char* name;
    // Nothing stands both for an absent name and for a value that was refused.
    std::optional<std::string> value;
  };
  // "%41%2B" gives "A+" because the encoded plus is decoded after plus signs have become spaces.
  // Stray ampersands make empty pairs, which are skipped. "a+b" and "a%20b" are both the name "a
  // b". "%zz" has no hex digits and passes through unchanged, its three characters all within 0x21
  // to 0x7E, while "%C3%A9" decodes to bytes above that range.
  const Case cases[] = {
      {"a=1&b=2", "b", "2"},
      {"a=%41%2B", "a", "A+"},
      {"&&a=1&", "a", "1"},
      {"a", "a", std::nullopt},  // present but empty
      {"b=1", "a", std::nullopt},
      {"a%20b=1", "a b", "1"},
      {"a+b=1", "a b", "1"},
      {"a=%zz", "a", "%zz"},
      {"a=%C3%A9", "a", std::nullopt},  // not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_value(c.query, c.name), c.value) << c.query << " / " << c.name;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::deep_link
