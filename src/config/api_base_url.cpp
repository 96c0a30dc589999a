/*
 * Decides whether a text may serve as the API server address and reduces an accepted one to a
 * single normal form. The text passes a length check, trimming, parsing, scheme and host rules,
 * then the credential and query rules; the first failure ends the run and is the one reported. The
 * helpers exist for trimming, which works on UTF-8 code points rather than bytes. No state is kept
 * between calls.
 */
#include "config/api_base_url.h"

#include <algorithm>

namespace notes_desktop_lib::config {
namespace {

namespace url = platform::url;

// Unicode White_Space, read from UTF-8: the code point that starts at `s[i]`, and its length.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Needs a non-empty `s` holding one sequence; its size selects how many lead bits count. For C2 A0
// the mask is 0x7F >> 2 = 0x1F, so the result is (2 << 6) | 0x20 = 0xA0, a non-breaking space.
char32_t decode(std::string_view s) {
  auto lead = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return lead;
  char32_t c = lead & (0x7F >> s.size());
  for (std::size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    // The clamp keeps a sequence cut off by the end of the text within bounds.
    std::size_t len = std::min(utf8_length(static_cast<unsigned char>(s[0])), s.size());
    if (!is_white_space(decode(s.substr(0, len)))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Steps back over at most three continuation bytes to reach the lead byte of the last code
    // point.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode(s.substr(start)))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

ApiBaseUrlError error_of(ApiBaseUrlError::Kind kind) { return ApiBaseUrlError{kind, {}, {}}; }

}  // namespace

std::string ApiBaseUrlError::display() const {
  switch (kind) {
    case Kind::TooLong: return "the url is longer than 8 KiB";
    case Kind::Unparseable: return "not a valid url: " + std::string(url::to_string(cause));
    case Kind::UnsupportedScheme: return "scheme `" + scheme + "` is not supported, use https";
    case Kind::InsecureRemoteHttp: return "plain http is only allowed for localhost, use https";
    case Kind::HasCredentials: return "the url must not contain a username or password";
    case Kind::HasQueryOrFragment: return "the url must not contain a query or fragment";
  }
  return "not a valid url";
}

Result<url::Url, ApiBaseUrlError> validate_api_base_url(std::string_view text) {
  if (text.size() > kMaxApiBaseUrlBytes) return Err(error_of(ApiBaseUrlError::Kind::TooLong));
  auto parsed = url::parse(trim(text));
  if (!parsed) return Err(ApiBaseUrlError{ApiBaseUrlError::Kind::Unparseable, parsed.error(), {}});
  url::Url u = std::move(parsed.value());

  if (u.scheme == "http") {
    // A private network address is not loopback, so it is refused over http too.
    if (!u.host || !u.host->is_loopback()) return Err(error_of(ApiBaseUrlError::Kind::InsecureRemoteHttp));
  } else if (u.scheme != "https") {
    return Err(ApiBaseUrlError{ApiBaseUrlError::Kind::UnsupportedScheme, {}, u.scheme});
  }
  if (u.has_credentials()) return Err(error_of(ApiBaseUrlError::Kind::HasCredentials));
  // Tests presence, not content: a lone "?" is refused as well.
  if (u.query || u.fragment) return Err(error_of(ApiBaseUrlError::Kind::HasQueryOrFragment));

  // Special URLs always have a list path with at least one segment.
  while (u.path.size() > 1 && u.path.back().empty()) u.path.pop_back();
  return u;
}

}  // namespace notes_desktop_lib::config
