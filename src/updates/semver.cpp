/*
 * Splits version text into numbers and identifiers and ranks two parsed versions. parse_semver
 * peels off the build suffix, then the pre-release, and requires exactly three numbers in what is
 * left. It rejects leading zeros in numeric parts, and compare relies on that to order numeric
 * identifiers as text without converting them.
 */
#include "updates/semver.h"

#include <charconv>

namespace notes_desktop_lib::updates {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Tests plain ASCII ranges, so the locale has no influence. Refusing empty text is what rejects
// "1.4.1-" and the gap in "rc..1".
bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Returns at least one part, which is empty for empty input, and keeps empty parts between dots so
// that callers can reject them. The views borrow from s.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// from_chars reports overflow instead of wrapping, so 18446744073709551615 is the largest value
// accepted. text is the whole version and serves the error message alone.
Result<std::uint64_t, std::string> number(std::string_view s, std::string_view text) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0'))
    return Err(std::string("not a semantic version: \"") + std::string(text) + "\"");
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size())
    return Err(std::string("version number too large in \"") + std::string(text) + "\"");
  return v;
}

}  // namespace

Result<SemVer, std::string> parse_semver(std::string_view text) {
  auto bad = [&] { return Err(std::string("not a semantic version: \"") + std::string(text) + "\""); };
  SemVer v;
  std::string_view rest = text;
  // The build suffix goes first because it may contain hyphens: in "1.0.0+a-b" a search for the
  // dash would otherwise find a pre-release that is not there.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = rest.substr(plus + 1);
    for (auto id : split_dots(build))
      if (!is_identifier(id)) return bad();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(rest.substr(dash + 1))) {
      // "0" passes and "01" fails, but "01a" passes because it is not a number.
      if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) return bad();
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split_dots(rest);
  if (core.size() != 3) return bad();
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = number(core[i], text);
    if (!n) return Err(n.error());
    *fields[i] = *n;
  }
  return v;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks any of its pre-releases.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // For "2" and "10" the lengths 1 and 2 decide. With equal lengths, text order is numeric
      // order, so identifiers of any length compare without overflow.
      if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros: longer is larger
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers were equal, so the longer list ranks higher: "alpha" is below
  // "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace notes_desktop_lib::updates
