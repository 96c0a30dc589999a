// The basic URL parser's state machine for absolute URLs. It works on UTF-8 bytes: every
// decision is made on ASCII characters, and the bytes of other characters are only copied
// or percent-encoded, which gives the same result as working on code points.
#include <limits>

#include "platform/url_internal.h"

namespace notes_desktop_lib::platform::url {
namespace {

using detail::EncodeSet;
using detail::percent_encode;

// The states of parse(). A state that meets a character it does not own switches state and steps
// the position back, so the next state reads that same character again.
enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Takes int so that the end marker -1 can be tested like a byte: it is neither letter nor digit.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Changes ASCII letters only; bytes of 0x80 and above come back as they were, so UTF-8 text
// survives lowercasing.
char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = lower(static_cast<unsigned char>(ch));
  return out;
}

// Path segments are tested after encoding, and a dot may be written "%2e" or "%2E". Lowercasing
// first lets one spelling cover both.
bool is_single_dot(std::string_view s) {
  std::string l = ascii_lower(s);
  return l == "." || l == "%2e";
}

bool is_double_dot(std::string_view s) {
  std::string l = ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && url.path[0].size() == 2 && is_alpha(url.path[0][0]) &&
      url.path[0][1] == ':') {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// Strips what browsers strip before parsing, and replaces broken UTF-8 with U+FFFD so the
// rest sees a proper text.
std::string prepare(std::string_view raw) {
  // Control characters and spaces go at both ends only; a space inside the text stays and is
  // encoded or refused later.
  std::size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  static constexpr char replacement[] = "\xEF\xBF\xBD";
  for (std::size_t i = begin; i < end;) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // Tabs and line breaks vanish wherever they stand, so "ex\nample.com" is read as
    // "example.com".
    if (c == '\t' || c == '\n' || c == '\r') { ++i; continue; }
    if (c < 0x80) { out.push_back(static_cast<char>(c)); ++i; continue; }
    std::size_t len = 0;
    unsigned min = 0;
    // The lead byte gives the sequence length and the smallest value that needs it. 0xC0 and 0xC1
    // could only start overlong forms, so they keep length 0 and count as broken.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; }
    bool valid = len != 0 && i + len <= end;
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    unsigned cp = valid ? c & (0xFF >> (len + 1)) : 0;
    for (std::size_t k = 1; valid && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(raw[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates, even when the byte pattern
    // itself fits.
    valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid) {
      out.append(raw.substr(i, len));
      i += len;
    } else {
      // One replacement stands for the lead byte and at most len - 1 continuation bytes after it.
      // E2 82 followed by "(" gives one U+FFFD and then "(". A stray byte with length 0 is
      // replaced alone.
      out += replacement;
      ++i;
      // Skip the continuation bytes of this one broken sequence.
      while (i < end && (static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80 && len > 1) { ++i; --len; }
    }
  }
  return out;
}

}  // namespace

// "file" is special but has no default port, so it gets nullopt like an unknown scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// Walks the prepared text once with position p, collecting the current piece in buffer and moving
// it into url when a delimiter ends it. The end of the text is handled as one more character,
// which lets each state finish its piece there. The first broken rule ends the parse with its
// error, and no partial URL is returned.
Result<Url, ParseError> parse(std::string_view raw) {
  if (raw.size() > std::numeric_limits<std::uint32_t>::max()) return Err(ParseError::Overflow);
  const std::string in = prepare(raw);
  const long n = static_cast<long>(in.size());

  Url url;
  State state = State::SchemeStart;
  std::string buffer;
  // These flags outlive a single '@' or character: after the first ':' in the userinfo, everything
  // up to the last '@' belongs to the password.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool special = false;

  constexpr int eof = -1;
  // The cast to unsigned char keeps byte 0xFF at 255, apart from the end marker -1.
  auto at = [&](long i) -> int { return (i >= 0 && i < n) ? static_cast<unsigned char>(in[i]) : eof; };
  auto remaining_starts_with = [&](long p, char ch) { return at(p + 1) == ch; };

  for (long p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(lower(c));
          state = State::Scheme;
        } else {
          return Err(ParseError::RelativeUrlWithoutBase);
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(lower(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          // A moved-from string has no promised content, so it is cleared before the next state
          // fills it.
          buffer.clear();
          special = is_special_scheme(url.scheme);
          if (url.scheme == "file") {
            state = State::File;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.has_opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          // Without a base, a text without a scheme cannot be parsed.
          return Err(ParseError::RelativeUrlWithoutBase);
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        // Two slashes are skipped at once. Otherwise the step back lets the next state judge this
        // character, so "http:example.com/x" still finds its host.
        if (c == '/' && remaining_starts_with(p, '/')) ++p;
        else --p;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // A second '@' shows that the earlier one was part of the userinfo, so it is put back
          // encoded. In "us er:p@ss@h" the first round gives password "p", and the second adds
          // "%40ss".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(std::string_view(&b, 1), EncodeSet::Userinfo,
                           password_token_seen ? url.password : url.username);
          }
          buffer.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return Err(ParseError::EmptyHost);
          p -= static_cast<long>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
        // Inside brackets a colon separates IPv6 pieces; outside them it starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return Err(ParseError::EmptyHost);
          auto host = detail::parse_host(buffer, special);
          if (!host) return Err(host.error());
          url.host = std::move(host.value());
          buffer.clear();
          state = State::Port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return Err(ParseError::EmptyHost);
          auto host = detail::parse_host(buffer, special);
          if (!host) return Err(host.error());
          url.host = std::move(host.value());
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            unsigned long port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<unsigned long>(d - '0');
              // Checked after each digit, so the number cannot overflow however long the text is:
              // 99999 already fails at its fifth digit.
              if (port > 65535) return Err(ParseError::InvalidPort);
            }
            if (default_port(url.scheme) == port) url.port.reset();
            else url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return Err(ParseError::InvalidPort);
        }
        break;

      case State::File:
        url.host = Host{};
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C|/x": the drive letter is the path's first segment, not a host; the
            // buffer carries over into the path state.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = Host{};
            state = State::PathStart;
          } else {
            auto host = detail::parse_host(buffer, true);
            if (!host) return Err(host.error());
            // For files, localhost means this machine, the same as an empty host.
            if (host->kind == HostKind::Domain && host->text == "localhost") url.host = Host{};
            else url.host = std::move(host.value());
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != eof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == eof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A dot segment at the end leaves an empty one behind, so the path keeps its final
            // slash: "/a/.." becomes "/" and "/a/." becomes "/a/".
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          char b = static_cast<char>(c);
          percent_encode(std::string_view(&b, 1), EncodeSet::Path, buffer);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != eof) {
          char b = static_cast<char>(c);
          percent_encode(std::string_view(&b, 1), EncodeSet::C0Control, url.opaque_path);
        }
        break;

      case State::Query:
        if (c == '#' || c == eof) {
          // The query is encoded in one go at its end. Special schemes also encode the apostrophe:
          // "d'e" becomes "d%27e" for https and stays for foo.
          percent_encode(buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query, *url.query);
          buffer.clear();
          if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Fragment:
        if (c != eof) {
          char b = static_cast<char>(c);
          percent_encode(std::string_view(&b, 1), EncodeSet::Fragment, *url.fragment);
        }
        break;
    }
    // Stops once a state has handled the end without stepping back. After a step back p is below
    // n, so the next state gets to see the end as well.
    if (p >= n) break;
  }
  return url;
}

}  // namespace notes_desktop_lib::platform::url
