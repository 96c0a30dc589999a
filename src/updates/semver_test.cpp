/*
 * Checks version ordering and parsing through the public functions alone. One test walks a table
 * of ordered pairs, the other feeds in malformed texts and then takes one full version apart.
 */
#include "updates/semver.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::updates {
namespace {

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
  struct Case {
    const char* name;
    const char* lower;
    const char* higher;
  };
  // Each row isolates one rule, and its name is printed on failure. "1.9.0" against "1.10.0", for
  // example, would come out reversed if the parts were compared as text.
  static const Case cases[] = {
      {"patch", "1.4.1", "1.4.2"},
      {"minor beats patch", "1.4.9", "1.5.0"},
      {"numbers, not text", "1.9.0", "1.10.0"},
      {"release beats its pre-release", "1.5.0-rc.1", "1.5.0"},
      {"numeric identifiers by value", "1.5.0-rc.2", "1.5.0-rc.10"},
      {"numeric below alphanumeric", "1.5.0-1", "1.5.0-alpha"},
      {"longer pre-release wins on a shared prefix", "1.5.0-alpha", "1.5.0-alpha.1"},
      {"pre-release of a later version", "1.4.1", "1.5.0-beta"},
  };
  for (const auto& c : cases) {
    auto lower = parse_semver(c.lower);
    auto higher = parse_semver(c.higher);
    // Must be an ASSERT, since the lines below dereference both results.
    ASSERT_TRUE(lower.ok() && higher.ok()) << c.name;
    EXPECT_EQ(compare(*lower, *higher), std::strong_ordering::less) << c.name;
    // The swapped order is tested as well, to catch a comparison that is right in one direction
    // only.
    EXPECT_EQ(compare(*higher, *lower), std::strong_ordering::greater) << c.name;
  }
  EXPECT_EQ(compare(*parse_semver("1.5.0+build.7"), *parse_semver("1.5.0")), std::strong_ordering::equal)
      << "build metadata does not count";
}

TEST(SemVer, RejectsWhatIsNotASemanticVersion) {
  // The 20-digit number is well formed but exceeds 64 bits, and the leading space shows that input
  // is not trimmed.
  for (const char* text : {"", "1.4", "1.4.1.0", "v1.4.1", "01.4.1", "1.4.1-", "1.4.1-rc..1", "1.4.1-01", "1.4.x",
                           "1.4.1+", "99999999999999999999.0.0", " 1.4.1"}) {
    EXPECT_FALSE(parse_semver(text).ok()) << '"' << text << '"';
  }
  auto v = parse_semver("2.0.0-rc.1+abc");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 2u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "abc");
}

}  // namespace
}  // namespace notes_desktop_lib::updates
