/*
 * Turns link text into a route, an OAuth failure or an error. parse_deep_link splits the text,
 * then route checks the scheme, the path and the host in that order and builds the link; only when
 * route refuses does auth_callback_failure look at the same URL parts for an error answer. Paths
 * are split before they are decoded, and query names and values are decoded with the form rules.
 * Nothing is kept between calls.
 */
#include "deep_link/parse.h"

#include "platform/utf8.h"

#include <fmt/format.h>

namespace notes_desktop_lib::deep_link {
namespace {

using platform::is_utf8;
using platform::next_scalar;

// Counts bytes for path segments, tags and query values, but characters for an error description.
constexpr std::size_t kMaxPart = 256;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as the URL standard does it: a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes 4 * 16 + 1 = 65, the letter A, while a
    // trailing "%4" is copied as it is.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}



// The value is cut into groups of six bits from the right, and the first byte's prefix tells the
// length: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-8 decode without failure: malformed sequences become U+FFFD.
std::u32string lossy_scalars(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    if (auto c = next_scalar(s, i)) {
      out += *c;
    } else {
      out += U'\uFFFD';
      // Stepping at least one byte keeps the loop moving; the continuation bytes that follow fall
      // under the same U+FFFD.
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// Plus signs turn into spaces before percent-decoding, so an encoded "%2B" still comes out as a
// plus: "a+b%2B" gives "a b+". Malformed bytes come out as U+FFFD rather than failing the call.
std::string form_decode(std::string_view s) {
  std::string plus_as_space(s);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  std::string bytes = percent_decode(plus_as_space);
  std::string out;
  for (char32_t c : lossy_scalars(bytes)) append_utf8(out, c);
  return out;
}

// The decoded value of the first pair called `name`, whatever it holds.
std::optional<std::string> first_pair(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const auto pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      const auto key = eq == std::string_view::npos ? pair : pair.substr(0, eq);
      const auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      // Names are compared after decoding, and the search stops at the first match, so
      // "code=&code=c" yields an empty value and never reaches the second pair.
      if (form_decode(key) == name) return form_decode(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

bool is_c0_or_c1(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_note_id(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// An empty tag would pass, so the caller must supply text; route does, as path_segments returns no
// empty segment.
bool is_valid_tag(std::string_view tag) {
  if (tag.size() > kMaxPart) return false;
  for (std::size_t i = 0; i < tag.size();) {
    auto c = next_scalar(tag, i);
    if (!c || *c == '#' || is_c0_or_c1(*c)) return false;
  }
  return true;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string DeepLinkError::message() const {
  switch (kind) {
    case Kind::UnregisteredScheme: return fmt::format("scheme `{}` is not registered", detail);
    case Kind::UnknownRoute: return "unknown route";
    case Kind::InvalidParameter: return fmt::format("invalid parameter `{}`", detail);
  }
  return "unknown route";
}

bool is_registered_scheme(std::string_view scheme, std::span<const std::string> schemes) {
  for (const auto& s : schemes) {
    if (ascii_iequals(scheme, s)) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> path_segments(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      std::string decoded = percent_decode(path.substr(start, end - start));
      // Splitting came first, so "a%2Fb" stays one segment holding "a/b". The limit applies to the
      // decoded bytes.
      if (decoded.size() > kMaxPart || !is_utf8(decoded)) return std::nullopt;
      segments.push_back(std::move(decoded));
    }
    start = end + 1;
  }
  return segments;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  auto value = first_pair(query, name);
  if (!value || value->empty() || value->size() > kMaxPart) return std::nullopt;
  for (unsigned char c : *value) {
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  }
  return value;
}

// The path is checked before the host, so a bad segment is reported as an invalid path even under
// an unknown host.
Result<DeepLink, DeepLinkError> route(const UrlParts& url, std::span<const std::string> schemes) {
  if (!is_registered_scheme(url.scheme, schemes)) return Err(DeepLinkError::unregistered_scheme(url.scheme));
  auto segments = path_segments(url.path);
  if (!segments) return Err(DeepLinkError::invalid("path"));
  const std::string_view query = url.query ? std::string_view(*url.query) : std::string_view();
  if (!url.host) return Err(DeepLinkError::unknown_route());
  const std::string& host = *url.host;
  if (host == "note") {
    if (segments->size() != 1 || !is_note_id((*segments)[0])) return Err(DeepLinkError::invalid("noteId"));
    return DeepLink(OpenNote{(*segments)[0]});
  }
  if (host == "tag" && !segments->empty()) {
    std::string tag;
    // Segments within the limit can still join into a tag beyond it: 128 + 1 + 128 is 257 bytes,
    // which is_valid_tag then refuses.
    for (const auto& s : *segments) tag += (tag.empty() ? "" : "/") + s;
    if (!is_valid_tag(tag)) return Err(DeepLinkError::invalid("tag"));
    return DeepLink(OpenTag{std::move(tag)});
  }
  if (host == "auth" && segments->size() == 1 && (*segments)[0] == "callback") {
    auto code = query_value(query, "code");
    if (!code) return Err(DeepLinkError::invalid("code"));
    auto state = query_value(query, "state");
    if (!state) return Err(DeepLinkError::invalid("state"));
    return DeepLink(AuthCallback{std::move(*code), std::move(*state), query_value(query, "iss")});
  }
  return Err(DeepLinkError::unknown_route());
}

// The path is compared without decoding, once outer slashes are trimmed, so "//callback//"
// matches. An error holding anything but letters, digits or underscores gives nothing, and
// parse_deep_link then reports what route found wrong.
std::optional<AuthCallbackFailure> auth_callback_failure(const UrlParts& url, std::span<const std::string> schemes) {
  if (!is_registered_scheme(url.scheme, schemes) || url.host != "auth") return std::nullopt;
  std::string_view path = url.path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path != "callback") return std::nullopt;
  const std::string_view query = url.query ? std::string_view(*url.query) : std::string_view();
  auto error = query_value(query, "error");
  if (!error) return std::nullopt;
  for (char c : *error) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return std::nullopt;
  }
  AuthCallbackFailure failure{std::move(*error), std::nullopt, query_value(query, "state"), query_value(query, "iss")};
  // Read through first_pair, as a description may hold the spaces and non-ASCII text that
  // query_value refuses; an empty one is kept as empty.
  if (auto description = first_pair(query, "error_description")) {
    std::string kept;
    std::size_t count = 0;
    for (char32_t c : lossy_scalars(*description)) {
      if (is_c0_or_c1(c)) continue;
      // Only kept characters are counted, so the loop stops at the 257th of them and controls use
      // up none of the limit.
      if (count++ == kMaxPart) break;
      append_utf8(kept, c);
    }
    failure.error_description = std::move(kept);
  }
  return failure;
}

Parsed parse_deep_link(std::string_view text, std::span<const std::string> schemes) {
  auto url = split_url(text);
  if (!url) return DeepLinkError::unknown_route();
  auto routed = route(*url, schemes);
  // A link with a valid code and state wins even if it also carries an error parameter.
  if (routed) return std::move(routed).value();
  if (auto failure = auth_callback_failure(*url, schemes)) return std::move(*failure);
  return std::move(routed).error();
}

}  // namespace notes_desktop_lib::deep_link
