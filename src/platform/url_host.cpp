// Host parsing: IPv6 literals, IPv4 in every number form browsers accept, opaque hosts of
// non-special URLs, and domains through IDNA (UTS #46, non-transitional) with ICU, the library
// the web engine itself uses for them.
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/url_internal.h"

namespace notes_desktop_lib::platform::url::detail {
namespace {

// Turns the host part of a URL into a typed Host and writes such a Host back as text. parse_host
// picks the route: brackets lead to the IPv6 parser, a non-special URL to the opaque rules, and
// anything else is percent-decoded, converted to an ASCII domain and checked for forbidden
// characters. Only that final ASCII form is tested for being an IPv4 address, so escaped or
// full-width digits cannot pass as a domain name. Each parser reports failure as a ParseError and
// shares no changing state with the others; the one lasting object is the ICU handle.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "%" is not in this set because opaque hosts keep their escapes; the domain check below adds it,
// since a domain has been decoded by then.
bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Decodes in a single pass and keeps malformed escapes as they are: "%41" gives "A", "%zz" stays,
// and "%2541" gives "%41", not "A".
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// Returns at least one part, so callers may use back() unchecked: "" gives one empty part and "a."
// gives "a" and "". The views point into the argument, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hex or leading-zero octal. Values beyond
// 2^32 are clamped: any of them fails the range check anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // A bare "0x" counts as zero; a lone "0" never gets here empty, because the octal branch needs
  // two characters.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    else if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    else return std::nullopt;
    // Clamping at each step also keeps the product far below 64 bits, however many digits follow.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

// A domain whose last label is a number is meant as an IPv4 address ("0x7f.1", "1.2.3.4.").
bool ends_in_a_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // All-digit labels count even when they are not valid numbers: "foo.09" fails as octal, yet must
  // go to parse_ipv4 and be refused there rather than pass as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// Accepts one to four numbers, where the last fills all the bytes the others leave. "0x7f.1" gives
// 127 and 1, so the address is (127 << 24) + 1, or 127.0.0.1.
Result<Host, ParseError> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Err(ParseError::InvalidIpv4Address);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return Err(ParseError::InvalidIpv4Address);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Err(ParseError::InvalidIpv4Address);
  }
  // The last number's bound depends on the count: four parts leave it 8 bits (below 256), two
  // leave 24 and a single one the full 32. This is why the sum below cannot overflow 32 bits.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Err(ParseError::InvalidIpv4Address);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  Host host;
  host.kind = HostKind::Ipv4;
  host.ipv4 = static_cast<std::uint32_t>(address);
  return host;
}

// Reads pieces from left to right into the array and remembers where "::" stood; the pieces after
// it are moved to the end once their number is known. Expects the text without its brackets.
Result<Host, ParseError> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> pieces{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  const auto fail = Err(ParseError::InvalidIpv6Address);

  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // The "::" takes up one piece itself, so compress is the index of the first piece after it.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail;
    if (at(p) == ':') {
      // A second "::" would make the lengths of both gaps ambiguous.
      if (compress) return fail;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
      value = value * 16 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last 32 bits: "::ffff:1.2.3.4".
      if (length == 0) return fail;
      // The digits before the dot were read as hexadecimal, so step back and read them again as
      // decimal. The address needs two pieces, hence at most six before it.
      p -= length;
      if (piece > 6) return fail;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return fail;
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return fail;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return fail;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return fail;
          ++p;
        }
        // Two decimal numbers share one piece: 1 and then 2 give 0x0102, and the index moves on
        // after the second and fourth.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", promises a piece that never comes.
      if (at(p) == -1) return fail;
    } else if (at(p) != -1) {
      return fail;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. "1::2" is
    // stored as 1, 0, 2 with compress 2 and piece 3, so one swap puts the 2 at index 7.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must be written out; this also refuses the empty text of "[]".
    return fail;
  }
  Host host;
  host.kind = HostKind::Ipv6;
  host.ipv6 = pieces;
  return host;
}

// Does no decoding, lower-casing or number check: "A%20b" keeps both its case and its escape, and
// "127.1" stays text. Forbidden characters fail, while controls and non-ASCII bytes are escaped.
Result<Host, ParseError> parse_opaque_host(std::string_view in) {
  for (unsigned char c : in) {
    if (is_forbidden_host_char(c)) return Err(ParseError::InvalidDomainCharacter);
  }
  Host host;
  host.kind = in.empty() ? HostKind::Empty : HostKind::Opaque;
  percent_encode(in, EncodeSet::C0Control, host.text);
  return host;
}

bool starts_with_xn(std::string_view label) {
  return label.size() >= 4 && lower(label[0]) == 'x' && lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// The URL Standard's (not strict) UTS #46 processing: non-transitional, CheckBidi and
// CheckJoiners on, no STD3 rules. ICU always checks hyphens and DNS lengths as well; those
// checks are off for URLs, so their errors do not count.
const UIDNA* url_idna() {
  // Opened once on first use and never closed. A failed open is kept as null, and names that need
  // ICU then fail.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                             UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_EMPTY_LABEL;

// Domain to ASCII, not strict: UTS #46 non-transitional, no STD3 rules, no DNS length limits.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    auto labels = split_dots(domain);
    // Plain ASCII needs only lower-casing, which spares the ICU call. A label starting with "xn--"
    // is ASCII too, but its Punycode has to be validated, so it takes the long way.
    if (std::none_of(labels.begin(), labels.end(), starts_with_xn)) {
      std::string out = domain;
      std::transform(out.begin(), out.end(), out.begin(), lower);
      return out;
    }
  }
  const UIDNA* idna = url_idna();
  if (!idna || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  // Invalid UTF-8 is read as U+FFFD, which is disallowed: such a domain fails, as the
  // standard's decoding to the replacement character makes it.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    // ICU gives the length it needs, so the second attempt has room for it.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // ICU reports a bad name in info.errors and leaves status for failures of the call itself, so
    // both have to be checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    // Characters that the mapping drops can leave nothing, as with a lone soft hyphen.
    if (out.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace

// Bytes outside printable ASCII belong to every set, and larger sets build on smaller ones, so
// adding a character to Query also adds it to SpecialQuery, Path and Userinfo. "%" is in none of
// them: existing escapes pass through and are not encoded twice.
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

void percent_encode(std::string_view bytes, EncodeSet set, std::string& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    if (in_encode_set(c, set)) {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// The order matters: decoding comes before IDNA so that escaped UTF-8 is mapped like the plain
// text, and the character and number checks look at the result.
Result<Host, ParseError> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return Err(ParseError::InvalidIpv6Address);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) return parse_opaque_host(input);

  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return Err(ParseError::IdnaError);
  // Catches separators that were hidden by escapes: "a%2Fb" decodes to "a/b" and fails here
  // instead of changing where the host ends.
  for (unsigned char c : *ascii) {
    if (is_forbidden_domain_char(c)) return Err(ParseError::InvalidDomainCharacter);
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  Host host;
  host.kind = HostKind::Domain;
  host.text = std::move(*ascii);
  return host;
}

}  // namespace notes_desktop_lib::platform::url::detail

namespace notes_desktop_lib::platform::url {

bool Host::is_loopback() const {
  switch (kind) {
    case HostKind::Domain: return text == "localhost";  // domains are lower case already
    case HostKind::Ipv4: return (ipv4 >> 24) == 127;
    case HostKind::Ipv6: return ipv6 == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
    default: return false;
  }
}

std::string Host::serialize() const {
  switch (kind) {
    case HostKind::Domain:
    case HostKind::Opaque:
    case HostKind::Empty:
      return text;
    case HostKind::Ipv4: {
      std::string out;
      for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((ipv4 >> shift) & 0xFF);
        if (shift) out.push_back('.');
      }
      return out;
    }
    case HostKind::Ipv6: {
      // Compress the first longest run of two or more zero pieces.
      int best_start = -1, best_len = 1;
      for (int i = 0; i < 8;) {
        if (ipv6[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && ipv6[j] == 0) ++j;
        // The strict comparison keeps the first of two equal runs, and starting from a length of 1
        // leaves a lone zero uncompressed.
        if (j - i > best_len) { best_start = i; best_len = j - i; }
        i = j;
      }
      static constexpr char digits[] = "0123456789abcdef";
      std::string out = "[";
      bool ignore0 = false;
      for (int i = 0; i < 8; ++i) {
        if (ignore0 && ipv6[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
          // The piece before the run has already written its own colon, so one more completes
          // "::"; only a run at the very start needs both. 2001:db8:0:0:1:0:0:1 comes out as
          // "[2001:db8::1:0:0:1]".
          out += (i == 0) ? "::" : ":";
          ignore0 = true;
          continue;
        }
        std::string piece;
        unsigned v = ipv6[i];
        // Runs at least once so that a zero piece gives "0"; leading zeros are never written.
        do { piece.insert(piece.begin(), digits[v & 0xF]); v >>= 4; } while (v);
        out += piece;
        if (i != 7) out.push_back(':');
      }
      out.push_back(']');
      return out;
    }
  }
  return text;
}

}  // namespace notes_desktop_lib::platform::url
