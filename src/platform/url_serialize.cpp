// Serialising a parsed URL and the accessors a browser's URL object offers.
#include "platform/url.h"

namespace notes_desktop_lib::platform::url {

// The views point at string literals and stay valid for the whole run.
std::string_view to_string(ParseError error) {
  switch (error) {
    case ParseError::EmptyHost: return "empty host";
    case ParseError::IdnaError: return "invalid international domain name";
    case ParseError::InvalidPort: return "invalid port number";
    case ParseError::InvalidIpv4Address: return "invalid IPv4 address";
    case ParseError::InvalidIpv6Address: return "invalid IPv6 address";
    case ParseError::InvalidDomainCharacter: return "invalid domain character";
    case ParseError::RelativeUrlWithoutBase: return "relative URL without a base";
    case ParseError::Overflow: return "URLs more than 4 GB are not supported";
  }
  return "invalid URL";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::hostname() const { return host ? host->serialize() : std::string(); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::host_port() const {
  if (!host) return {};
  return port ? host->serialize() + ":" + std::to_string(*port) : host->serialize();
}

// Each segment brings its own leading slash: no segments give "", one empty segment gives "/", and
// [a, ""] gives "/a/".
std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// A query that is present but empty reads as "" here, while href() still writes its "?". Use the
// query field to tell empty from absent.
std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : std::string(); }

// Puts the stored parts together without encoding anything, because the parser has already encoded
// them. Text assigned to a field by hand goes out as it is.
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_port();
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // "web+x:/.//p": keeps a path that starts with "//" from reading as a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace notes_desktop_lib::platform::url
