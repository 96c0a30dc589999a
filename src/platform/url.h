#pragma once
// URLs as web browsers parse them (the WHATWG URL Standard's basic parser, without a base URL).
// The server-address check, the deep-link parser and the external-link check all read URLs
// through this one parser, so a text means the same thing to the shell as it does to the page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace notes_desktop_lib::platform::url {

/// Why a text is not an absolute URL. The texts are those shown to the user.
enum class ParseError {
  EmptyHost,
  IdnaError,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  Overflow,
};

/// "empty host", "invalid port number", "relative URL without a base", ...
std::string_view to_string(ParseError error);

enum class HostKind {
  Domain,  // an ASCII domain after IDNA processing, lower case
  Ipv4,
  Ipv6,
  Opaque,  // the host of a non-special URL, percent-encoded as given
  Empty,   // "file:///x" or "foo://"
};

struct Host {
  HostKind kind = HostKind::Empty;
  /// The domain or opaque host text; unused for addresses.
  std::string text;
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};

  /// The host as it appears in a URL: "example.com", "127.0.0.1", "[::1]".
  std::string serialize() const;
  /// "localhost", 127.0.0.0/8 or [::1]; "localhost." is another name and does not count.
  bool is_loopback() const;
  bool operator==(const Host&) const = default;
};

/// A parsed URL. Fields hold the components already encoded; the accessors give the
/// texts a browser's URL object gives.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // never the scheme's default port
  /// "mailto:x" has an opaque path, a single text; other URLs have a list of segments.
  bool has_opaque_path = false;
  std::string opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  /// http, https, ws, wss, ftp and file: the schemes with hosts and hierarchical paths.
  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  std::string href() const;
  std::string protocol() const;  // "https:"
  std::string hostname() const;  // "" without a host
  std::string host_port() const;  // "example.com:8080"
  std::string port_text() const;  // "" for no port
  std::string pathname() const;
  std::string search() const;  // "" for no or an empty query, else "?q"
  std::string hash() const;    // "" for no or an empty fragment, else "#f"
};

/// The scheme's default port (http 80, https 443, ws 80, wss 443, ftp 21), if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

/// Parses `input` as an absolute URL. Surrounding C0 controls and spaces and every tab and
/// line break are dropped first, as browsers do.
Result<Url, ParseError> parse(std::string_view input);

}  // namespace notes_desktop_lib::platform::url
