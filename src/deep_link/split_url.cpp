// The WHATWG URL parser, restricted to what a deep link needs: an absolute URL whose scheme is
// not one of the web schemes (http, https, ws, wss, ftp, file), whose host is therefore an
// opaque host kept as written. Web-scheme URLs are never deep links; they are answered as
// not parsed here and fail the scheme check of the caller anyway.
#include <array>

#include "deep_link/parse.h"

namespace notes_desktop_lib::deep_link {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_web_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kWebSchemes = {"http", "https", "ws", "wss", "ftp", "file"};
  for (auto s : kWebSchemes) {
    if (scheme == s) return true;
  }
  return false;
}

void percent_encode(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// The percent-encode sets of the standard, for the bytes they add to the C0 control set.
bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_query_set(unsigned char c) { return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}'; }

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  if (s.size() == 4) return (s[0] == '.' && (s.substr(1) == "%2e" || s.substr(1) == "%2E")) ||
                            ((s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E") && s[3] == '.');
  if (s.size() == 6) return (s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E") &&
                            (s.substr(3) == "%2e" || s.substr(3) == "%2E");
  return false;
}

// IPv6 hosts are not routes; parsing them fully is not needed, only keeping them apart.
bool parse_host(std::string_view input, std::string& host) {
  if (input.empty()) {
    host.clear();
    return true;
  }
  if (input.front() == '[') {
    if (input.back() != ']' || input.size() < 3) return false;
    for (char c : input.substr(1, input.size() - 2)) {
      if (!(is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.')) return false;
    }
    host = std::string(input);
    return true;
  }
  host.clear();
  for (unsigned char c : input) {
    if (is_forbidden_host_code_point(c)) return false;
    if (in_c0_set(c)) {
      percent_encode(host, c);
    } else {
      host += static_cast<char>(c);
    }
  }
  return true;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  // Scheme.
  std::size_t i = 0;
  if (input.empty() || !is_alpha(input[0])) return std::nullopt;
  while (i < input.size() && (is_alpha(input[i]) || is_digit(input[i]) || input[i] == '+' || input[i] == '-' ||
                              input[i] == '.')) {
    ++i;
  }
  if (i >= input.size() || input[i] != ':') return std::nullopt;
  UrlParts url;
  url.scheme = input.substr(0, i);
  for (char& c : url.scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (is_web_scheme(url.scheme)) return std::nullopt;
  std::string_view rest = std::string_view(input).substr(i + 1);

  // The fragment is not part of a route; the query ends the path.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::optional<std::string_view> raw_query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    raw_query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }

  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    auto end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host_text = authority;
    // A port follows the last ":" outside brackets.
    auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
      host_text = authority.substr(0, colon);
      for (char c : authority.substr(colon + 1)) {
        if (!is_digit(c)) return std::nullopt;
      }
      auto port = authority.substr(colon + 1);
      std::size_t digits = 0;
      while (digits < port.size() && port[digits] == '0') ++digits;
      if (port.size() - digits > 5 || (!port.empty() && std::stoul(std::string(port.substr(digits).empty() ? "0" : port.substr(digits))) > 65535)) {
        return std::nullopt;
      }
      if (host_text.empty() && !port.empty()) return std::nullopt;
    }
    std::string host;
    if (!parse_host(host_text, host)) return std::nullopt;
    url.host = std::move(host);

    // Path: segments with "." and ".." resolved, each percent-encoded.
    std::vector<std::string> segments;
    if (!rest.empty()) {
      std::string_view path = rest.substr(1);
      std::size_t start = 0;
      while (true) {
        auto slash = path.find('/', start);
        std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const bool last = slash == std::string_view::npos;
        if (is_double_dot(seg)) {
          if (!segments.empty()) segments.pop_back();
          if (last) segments.emplace_back();
        } else if (is_single_dot(seg)) {
          if (last) segments.emplace_back();
        } else {
          std::string encoded;
          for (unsigned char c : seg) {
            if (in_path_set(c)) {
              percent_encode(encoded, c);
            } else {
              encoded += static_cast<char>(c);
            }
          }
          segments.push_back(std::move(encoded));
        }
        if (last) break;
        start = slash + 1;
      }
    }
    for (const auto& s : segments) url.path += "/" + s;
  } else {
    // No authority: no host, and so no route. The path is kept as the standard keeps it.
    for (unsigned char c : rest) {
      if (in_c0_set(c)) {
        percent_encode(url.path, c);
      } else {
        url.path += static_cast<char>(c);
      }
    }
  }

  if (raw_query) {
    std::string query;
    for (unsigned char c : *raw_query) {
      if (in_query_set(c)) {
        percent_encode(query, c);
      } else {
        query += static_cast<char>(c);
      }
    }
    url.query = std::move(query);
  }
  return url;
}

}  // namespace notes_desktop_lib::deep_link
