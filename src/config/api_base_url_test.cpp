/*
 * Checks the address rules by table: each row feeds one text through validation and compares a
 * single string. That string is the normal form on success and the display text on rejection, so
 * accepted and refused inputs share one comparison. The first two tests cover normalising and the
 * reasons for refusal, and the last covers the length limit. The tests share no mutable state and
 * can run in any order.
 */
#include "config/api_base_url.h"

#include <gtest/gtest.h>

#include <string>

namespace config = notes_desktop_lib::config;

namespace {

// Plain pointers suffice here because the rows are string literals, which live as long as the
// program.
struct Case {
  const char* name;
  const char* input;
  const char* expected;  // the normal form, or the display text of the rejection
};

// Folds both branches into one string, so a row that is accepted by mistake fails with the
// accepted URL shown beside the expected message.
std::string outcome(std::string_view input) {
  auto result = config::validate_api_base_url(input);
  return result ? result->href() : result.error().display();
}

// The slash rows pin how far trimming of the path goes: "/a//b/" loses its last empty segment but
// keeps the inner one, and a path of nothing but slashes still ends as "/".
TEST(ApiBaseUrl, AcceptsAndNormalises) {
  static const Case cases[] = {
      {"bare origin gets the root path", "https://notes.example.com", "https://notes.example.com/"},
      {"surrounding white space", " \t\nhttps://notes.example.com/api \r\n", "https://notes.example.com/api"},
      {"non-breaking and ideographic spaces", "\xC2\xA0https://h.example/\xE3\x80\x80", "https://h.example/"},
      {"trailing slashes removed", "https://h.example/api///", "https://h.example/api"},
      {"only slashes keep the root", "https://h.example//", "https://h.example/"},
      {"inner empty segment kept", "https://h.example/a//b/", "https://h.example/a//b"},
      {"case and default port", "HTTPS://Notes.EXAMPLE.com:443/Api/", "https://notes.example.com/Api"},
      {"other port kept", "https://h.example:8443", "https://h.example:8443/"},
      {"international domain", "https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"http localhost any case and port", "http://LocalHost:3000/", "http://localhost:3000/"},
      {"http 127.0.0.1", "http://127.0.0.1:8787", "http://127.0.0.1:8787/"},
      {"http anywhere in 127/8", "http://127.200.3.4/", "http://127.200.3.4/"},
      {"http 127 in short form", "http://127.1/", "http://127.0.0.1/"},
      {"http IPv6 loopback", "http://[::1]:9000/", "http://[::1]:9000/"},
      {"http IPv6 loopback in full", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"https to a private address", "https://10.0.0.1/", "https://10.0.0.1/"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure; the streamed name tells
  // which row it was.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

TEST(ApiBaseUrl, RejectsWithTheTextThePageShows) {
  static const Case cases[] = {
      {"bare host name", "notes.example.com", "not a valid url: relative URL without a base"},
      {"empty", "", "not a valid url: relative URL without a base"},
      {"blank", "   ", "not a valid url: relative URL without a base"},
      {"no host", "https://", "not a valid url: empty host"},
      {"bad port", "https://h.example:99999/", "not a valid url: invalid port number"},
      {"bad IPv4", "https://1.2.3.999/", "not a valid url: invalid IPv4 address"},
      {"bad IPv6", "https://[::1/", "not a valid url: invalid IPv6 address"},
      {"bad domain character", "https://a b.example/", "not a valid url: invalid domain character"},
      {"bad international name", "https://xn--/", "not a valid url: invalid international domain name"},
      {"ftp", "ftp://files.example/", "scheme `ftp` is not supported, use https"},
      {"scheme named as parsed", "WSS://h.example/", "scheme `wss` is not supported, use https"},
      {"non-special scheme", "orvu://note/1", "scheme `orvu` is not supported, use https"},
      {"http remote", "http://notes.example.com/", "plain http is only allowed for localhost, use https"},
      {"http private network", "http://192.168.1.10/", "plain http is only allowed for localhost, use https"},
      {"http localhost with trailing dot", "http://localhost./", "plain http is only allowed for localhost, use https"},
      {"http IPv4-mapped loopback", "http://[::ffff:127.0.0.1]/", "plain http is only allowed for localhost, use https"},
      {"http localhost subdomain", "http://a.localhost/", "plain http is only allowed for localhost, use https"},
      {"user name", "https://me@h.example/", "the url must not contain a username or password"},
      {"password only", "https://:secret@h.example/", "the url must not contain a username or password"},
      {"http loopback still checks credentials", "http://u:p@localhost/", "the url must not contain a username or password"},
      {"query", "https://h.example/?a=1", "the url must not contain a query or fragment"},
      {"lone question mark", "https://h.example/?", "the url must not contain a query or fragment"},
      {"lone hash", "https://h.example/#", "the url must not contain a query or fragment"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

// The address is saved, sent to every window and names the secret-store entry: its length
// is bounded, counted before trimming.
TEST(ApiBaseUrl, RefusesAnAddressOver8KiB) {
  const std::string base = "https://h.example/";
  // The base is 18 bytes long, so 8174 letters bring the text to exactly 8192. It has no trailing
  // slash and nothing else to normalise, so the expected result equals the input.
  const std::string at_limit = base + std::string(config::kMaxApiBaseUrlBytes - base.size(), 'a');
  // Hides the outer Case within this test. The members own their text because rows such as
  // `at_limit + "a"` are temporaries, to which a stored pointer would dangle.
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"exactly 8192 bytes", at_limit, at_limit},
      {"8193 bytes", at_limit + "a", "the url is longer than 8 KiB"},
      {"8192 bytes and a blank", at_limit + " ", "the url is longer than 8 KiB"},
      {"10 MB", base + std::string(10'000'000, 'a'), "the url is longer than 8 KiB"},
      {"10 MB that is no URL at all", std::string(10'000'000, ' '), "the url is longer than 8 KiB"},
  };
  // The row of ten million blanks shows that the length check comes before trimming: trimmed
  // first, it would be empty and fail as a relative URL instead.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

}  // namespace
