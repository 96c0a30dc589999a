// The update flag and the deep-link scheme collection, from fragments of plugin settings.
#include <gtest/gtest.h>

#include "lib/startup_rules.h"

namespace notes_desktop_lib {
namespace {

using nlohmann::json;

// Each row is one settings fragment with the answer expected in a release and in a debug build.
// The debug column is false in every row, because a debug build returns before the settings are
// looked at.
TEST(UpdateFlag, OnlyANonEmptyStringKeyInAReleaseBuild) {
  struct Case {
    const char* name;
    const char* plugins;
    bool release;
    bool debug;
  };
  static const Case cases[] = {
      {"key", R"({"updater": {"pubkey": "RWQ", "endpoints": []}})", true, false},
      {"one-character key", R"({"updater": {"pubkey": "k"}})", true, false},
      {"empty key", R"({"updater": {"pubkey": ""}})", false, false},
      {"no key", R"({"updater": {"endpoints": ["https://example.org"]}})", false, false},
      {"null key", R"({"updater": {"pubkey": null}})", false, false},
      {"number key", R"({"updater": {"pubkey": 7}})", false, false},
      {"array key", R"({"updater": {"pubkey": ["k"]}})", false, false},
      {"updater not an object", R"({"updater": "pubkey"})", false, false},
      {"no updater", R"({"deep-link": {}})", false, false},
      {"no plugins", R"({})", false, false},
  };
  for (const Case& c : cases) {
    // Passing the build kind explicitly bypasses the kDebugBuild default, so both answers are
    // checked however the test itself was compiled.
    EXPECT_EQ(update_enabled(json::parse(c.plugins), /*debug_build=*/false), c.release) << c.name;
    EXPECT_EQ(update_enabled(json::parse(c.plugins), /*debug_build=*/true), c.debug) << c.name;
  }
}

// Covers both accepted forms of "desktop", a single object and an array of objects, and the shapes
// that must give an empty list instead of an exception.
TEST(DeepLinkSchemes, StringElementsOfEverySchemesArrayInOrder) {
  struct Case {
    const char* name;
    const char* plugins;
    std::vector<std::string> schemes;
  };
  // In the second row the number 1 is dropped and the two arrays are joined in order, giving a, b,
  // c. Repeated schemes are not merged, so "a" in two entries comes back twice.
  static const Case cases[] = {
      {"one object", R"({"deep-link": {"desktop": {"schemes": ["orvu"]}}})", {"orvu"}},
      {"array of objects, non-strings skipped",
       R"({"deep-link": {"desktop": [{"schemes": ["a", 1, "b"]}, {"schemes": ["c"]}]}})", {"a", "b", "c"}},
      {"schemes is a single string", R"({"deep-link": {"desktop": {"schemes": "orvu"}}})", {}},
      {"array with a non-object", R"({"deep-link": {"desktop": ["orvu", {"schemes": ["x"]}]}})", {"x"}},
      {"object without schemes", R"({"deep-link": {"desktop": {"mobile": ["y"]}}})", {}},
      {"duplicates kept", R"({"deep-link": {"desktop": [{"schemes": ["a"]}, {"schemes": ["a"]}]}})", {"a", "a"}},
      {"desktop is a string", R"({"deep-link": {"desktop": "orvu"}})", {}},
      {"no desktop", R"({"deep-link": {"mobile": [{"host": "x"}]}})", {}},
      {"no deep-link entry", R"({"updater": {}})", {}},
  };
  // The row name is printed on failure, since all rows share one assertion.
  for (const Case& c : cases) {
    EXPECT_EQ(deep_link_schemes(json::parse(c.plugins)), c.schemes) << c.name;
  }
}

}  // namespace
}  // namespace notes_desktop_lib
