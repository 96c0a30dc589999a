/*
 * Runs whole URLs through url::parse and compares the outcome with fixed text. The table tests
 * hand each row to outcome(), which turns either result into one string, the href or the error's
 * text. Parser, host rules and serialiser are therefore checked together, and a changed href can
 * come from any of them. The tables are split by the rules that apply: rejected input, special
 * schemes, other schemes and file. AccessorsGiveTheComponents looks at the fields and accessors,
 * which the href alone cannot show.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

#include <string>

namespace url = notes_desktop_lib::platform::url;

namespace {

// One table row. The name takes no part in the check and is printed only when the row fails.
struct Case {
  const char* name;
  const char* input;
  const char* expected;  // the href, or "error: <text>"
};

// Folds success and failure into one string, so a row that should fail but parses shows the href
// it gave, and the other way round.
std::string outcome(const char* input) {
  auto parsed = url::parse(input);
  if (!parsed) return "error: " + std::string(url::to_string(parsed.error()));
  return parsed->href();
}

// Each error the parser can give, with an input that shows the rule behind it.
TEST(Url, RejectsWithTheErrorOfTheBrokenRule) {
  static const Case cases[] = {
      {"no scheme", "example.com", "error: relative URL without a base"},
      {"path only", "/a/b", "error: relative URL without a base"},
      {"scheme-relative", "//example.com/", "error: relative URL without a base"},
      {"empty", "", "error: relative URL without a base"},
      {"digit first", "1http://x/", "error: relative URL without a base"},
      {"special scheme without host", "https://", "error: empty host"},
      {"only slashes", "http:///", "error: empty host"},
      {"credentials but no host", "http://user:pw@/", "error: empty host"},
      {"port but no host", "http://:80/", "error: empty host"},
      {"port too large", "http://h:65536/", "error: invalid port number"},
      {"port far too large", "http://h:99999999999999999999999/", "error: invalid port number"},
      {"port with a letter", "http://h:8x/", "error: invalid port number"},
      {"IPv4 part too large", "http://1.2.3.256/", "error: invalid IPv4 address"},
      {"IPv4 too many parts", "http://1.2.3.4.5/", "error: invalid IPv4 address"},
      {"IPv4 last part too large", "http://1.16777216/", "error: invalid IPv4 address"},
      {"number-like last label", "http://foo.09/", "error: invalid IPv4 address"},
      {"IPv6 unclosed", "http://[::1/", "error: invalid IPv6 address"},
      {"IPv6 nine pieces", "http://[1:2:3:4:5:6:7:8:9]/", "error: invalid IPv6 address"},
      {"IPv6 two compressions", "http://[1::2::3]/", "error: invalid IPv6 address"},
      {"IPv6 bad embedded IPv4", "http://[::1.2.3.256]/", "error: invalid IPv6 address"},
      {"space in domain", "http://exa mple.com/", "error: invalid domain character"},
      {"percent-encoded slash in domain", "http://a%2Fb/", "error: invalid domain character"},
      {"forbidden char in opaque host", "foo://a<b/", "error: invalid domain character"},
      {"broken Punycode", "https://xn--/", "error: invalid international domain name"},
      {"invalid UTF-8 after decoding", "https://ex%ff.com/", "error: invalid international domain name"},
      {"Punycode of nothing valid", "https://xn--a.example/", "error: invalid international domain name"},
      {"a joiner outside its context", "https://a\u200db.example/", "error: invalid international domain name"},
      {"a right-to-left label starting with a digit", "https://\u0663.com/", "error: invalid international domain name"},
  };
  // EXPECT rather than ASSERT lets the rows after a failing one still run.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

TEST(Url, SerialisesSpecialUrlsAsBrowsersDo) {
  // The IPv4 rows all spell the same kind of number: the last part fills the bytes left over, so
  // "0x7f.1" is 127 and then 0.0.1, 2130706433 is 0x7F000001, and 0177 is octal for 127. In the
  // dot segment row ".." removes b, "." adds nothing and "%2e%2E" removes d, leaving /a/c/e. In
  // "1:0:0:2:0:0:0:3" the run of three zeros is longer than the run of two, so it alone becomes
  // "::".
  static const Case cases[] = {
      {"bare origin gains a root path", "HTTPS://EXAMPLE.COM", "https://example.com/"},
      {"default port dropped", "https://example.com:443/a", "https://example.com/a"},
      {"default port with zeros dropped", "http://h:0080/", "http://h/"},
      {"other port kept", "http://h:8080/", "http://h:8080/"},
      {"outer blanks and inner tabs dropped", " \thttps://ex\nample.com/a\r ", "https://example.com/a"},
      {"missing slashes", "http:example.com/x", "http://example.com/x"},
      {"backslashes", "http:\\\\h\\a\\b", "http://h/a/b"},
      {"dot segments", "https://h/a/b/../c/./d/%2e%2E/e", "https://h/a/c/e"},
      {"dot segment above root", "https://h/../../x", "https://h/x"},
      {"trailing dot-dot keeps a slash", "https://h/a/..", "https://h/"},
      {"path, query and fragment encoding", "https://h/a b?c d'e#f`g", "https://h/a%20b?c%20d%27e#f%60g"},
      {"non-ASCII in path and query", "https://h/ü?€", "https://h/%C3%BC?%E2%82%AC"},
      {"empty query and fragment kept", "https://h/?#", "https://h/?#"},
      {"userinfo encoded", "http://us er:p@ss@h/", "http://us%20er:p%40ss@h/"},
      {"empty password left out", "http://u:@h/", "http://u@h/"},
      {"IPv4 hex and short forms", "http://0x7f.1/", "http://127.0.0.1/"},
      {"IPv4 as one number", "http://2130706433/", "http://127.0.0.1/"},
      {"IPv4 octal", "http://0177.0.0.01/", "http://127.0.0.1/"},
      {"IPv4 trailing dot", "http://1.2.3.4./", "http://1.2.3.4/"},
      {"IPv4 percent-encoded", "http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
      {"IPv4 full-width digits", "http://１２７.0.0.1/", "http://127.0.0.1/"},
      {"IPv6 compressed", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"IPv6 first longest run", "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"IPv6 single zero not compressed", "http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
      {"IPv6 embedded IPv4", "http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      {"IDN to Punycode", "https://Bücher.de/", "https://xn--bcher-kva.de/"},
      {"IDN non-transitional sharp s", "https://faß.de/", "https://xn--fa-hia.de/"},
      // UTS #46 as the URL Standard runs it: no hyphen rules, no DNS lengths, no IDNA2008 symbol ban.
      {"IDN emoji", "https://😀.example/", "https://xn--e28h.example/"},
      {"IDN leading hyphen", "https://-例子.test/", "https://xn----lb7ap09a.test/"},
      {"IDN hyphens at 3 and 4", "https://ab--c.例子/", "https://ab--c.xn--fsqu00a/"},
      {"IDN symbol", "https://☕.example/", "https://xn--53h.example/"},
      {"ASCII leading hyphen", "https://-a.example/", "https://-a.example/"},
      {"IDN ideographic full stop", "https://a.b\xE3\x80\x82" "c/", "https://a.b.c/"},
      {"Punycode upper case", "https://XN--BCHER-KVA.de/", "https://xn--bcher-kva.de/"},
      {"localhost with trailing dot stays a name", "http://localhost./", "http://localhost./"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

TEST(Url, InternationalLabelsOverDnsLengthsAreKept) {
  // DNS allows 63 characters in a label, so 64 is the first length it would refuse. The second
  // label is not ASCII, which makes the name go through the international rules.
  const std::string label = std::string(64, 'a');
  auto parsed = url::parse("https://" + label + ".例子/");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->href(), "https://" + label + ".xn--fsqu00a/");
  std::string long_name;
  // Sixty labels with at least six letters and a dot each come to 420 characters or more, well
  // past the 253 that DNS allows for a name.
  for (int i = 0; i < 60; ++i) long_name += "abcdef例.";
  auto name = url::parse("https://" + long_name + "test/");
  // ASSERT stops the test here, because the next line reads the parsed value.
  ASSERT_TRUE(name.ok());
  EXPECT_GT(name->host->serialize().size(), 253u);
}

TEST(Url, KeepsNonSpecialUrlsAsWritten) {
  static const Case cases[] = {
      {"opaque host keeps case", "orvu://Note/ABC", "orvu://Note/ABC"},
      {"opaque host percent-encodes", "foo://ü/x", "foo://%C3%BC/x"},
      {"no default port for unknown schemes", "foo://h:80/", "foo://h:80/"},
      {"opaque path", "mailto:Some One@example.com", "mailto:Some One@example.com"},
      {"backslash is not a path separator", "foo://h/a\\b", "foo://h/a\\b"},
      {"empty host", "foo:///p", "foo:///p"},
      {"path that would read as a host", "foo:/.//p", "foo:/.//p"},
      {"first segment dot-dot leaves a root", "foo://h/..", "foo://h/"},
      {"query keeps apostrophe", "foo://h/?a'b", "foo://h/?a'b"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

TEST(Url, FileUrls) {
  static const Case cases[] = {
      {"localhost becomes empty host", "file://LOCALHOST/etc", "file:///etc"},
      {"host kept", "file://server/share", "file://server/share"},
      {"no slashes", "file:x", "file:///x"},
      {"drive letter pipe", "file:///C|/x", "file:///C:/x"},
      {"drive letter in host position", "file://C|/x", "file:///C:/x"},
      {"drive letter survives dot-dot", "file:///C:/a/../..", "file:///C:/"},
      {"only a two-letter segment is a drive", "file:///u:p/../y", "file:///y"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

TEST(Url, AccessorsGiveTheComponents) {
  // Fills every component at once, with upper case in scheme and host and a port that is not the
  // default, so that it is kept.
  auto parsed = url::parse("HTTPS://u:p@Example.COM:8443/a/b?q=1#frag");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->protocol(), "https:");
  EXPECT_EQ(parsed->username, "u");
  EXPECT_EQ(parsed->password, "p");
  EXPECT_EQ(parsed->hostname(), "example.com");
  EXPECT_EQ(parsed->host_port(), "example.com:8443");
  EXPECT_EQ(parsed->port_text(), "8443");
  EXPECT_EQ(parsed->pathname(), "/a/b");
  EXPECT_EQ(parsed->search(), "?q=1");
  EXPECT_EQ(parsed->hash(), "#frag");
  EXPECT_TRUE(parsed->is_special());
  ASSERT_TRUE(parsed->host);
  EXPECT_EQ(parsed->host->kind, url::HostKind::Domain);

  // The short form "127.1" followed by a port: the host is split from the port first and only then
  // read as a number.
  auto loopback = url::parse("http://127.1:3000");
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->host->kind, url::HostKind::Ipv4);
  // The address is held as one number with the first part in the highest byte: 127 is 0x7F and the
  // final 1 is the lowest byte.
  EXPECT_EQ(loopback->host->ipv4, 0x7F000001u);

  auto v6 = url::parse("http://[::1]/");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->host->kind, url::HostKind::Ipv6);
  // The brackets belong to the host's text, so a port can follow without being mistaken for
  // another piece.
  EXPECT_EQ(v6->hostname(), "[::1]");

  // An empty query or fragment is present but reads as "" like in a browser.
  auto empty = url::parse("https://h/?#");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->query && empty->query->empty());
  EXPECT_TRUE(empty->fragment && empty->fragment->empty());
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");

  // No slash follows the colon, so there is no host and no list of segments: the rest is one
  // opaque text, slash included.
  auto opaque = url::parse("orvu:note/x");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->has_opaque_path);
  EXPECT_FALSE(opaque->host);
  EXPECT_EQ(opaque->pathname(), "note/x");
}

// 0xC3 announces two bytes, but "(" cannot continue it, so the lead byte alone is replaced and "("
// is kept. 0xFF cannot start any sequence and is replaced by itself. Each U+FFFD is then encoded
// as its three bytes EF BF BD.
TEST(Url, BrokenUtf8IsReadAsReplacementCharacters) {
  // Bytes that are not UTF-8 never pass through unencoded.
  EXPECT_EQ(outcome("https://h/\xC3(\xFF"), "https://h/%EF%BF%BD(%EF%BF%BD");
}

}  // namespace
