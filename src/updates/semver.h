#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build suffixes) and their
// precedence, for deciding whether the feed offers something newer than what runs.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace notes_desktop_lib::updates {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  /// Dot-separated pre-release identifiers ("rc", "1"); empty for a release.
  std::vector<std::string> pre_release;
  /// Build metadata; kept for display, ignored by precedence.
  std::string build;
};

/// Parses a strict semantic version ("1.4.1", "2.0.0-rc.1+abc"); the error says what is wrong.
Result<SemVer, std::string> parse_semver(std::string_view text);

/// Precedence order: numeric parts, then a pre-release below its release, identifiers compared
/// numerically when both are numbers, else by ASCII order; build metadata does not count.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace notes_desktop_lib::updates
