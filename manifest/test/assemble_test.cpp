// Finishing a context from manifest values: the version must be a semantic version and the
// plugin settings a JSON object.
#include <gtest/gtest.h>

#include "manifest/runtime/context_assembly.h"

namespace notes_desktop_lib::platform {
namespace {

Result<Context, std::string> assemble(std::string version, std::string_view plugins = "{}") {
  Context c;
  c.version = std::move(version);
  return assemble_context(std::move(c), plugins);
}

TEST(ContextAssembly, AcceptsOnlySemanticVersions) {
  struct Case {
    const char* version;
    bool accepted;
  };
  static const Case cases[] = {
      {"1.4.1", true},
      {"0.0.0", true},
      {"10.20.30", true},
      {"2.0.0-rc.1+build.7", true},
      {"1.0.0-alpha-beta.0.x", true},
      {"1.0.0+001", true},  // build identifiers may have leading zeros
      {"1.4", false},
      {"1.4.1.0", false},
      {"01.4.1", false},
      {"1.04.1", false},
      {"v1.4.1", false},
      {"1.4.1-", false},
      {"1.4.1+", false},
      {"1.4.1-01", false},  // numeric pre-release identifiers may not
      {"1.4.1-alpha..1", false},
      {"1.4.1-al_pha", false},
      {"1..1", false},
      {"", false},
      {" 1.4.1", false},
  };
  for (const Case& c : cases) {
    auto result = assemble(c.version);
    EXPECT_EQ(result.ok(), c.accepted) << '"' << c.version << '"';
    if (!result.ok()) {
      EXPECT_NE(result.error().find(c.version), std::string::npos) << result.error();
    }
  }
}

TEST(ContextAssembly, ParsesPluginSettingsOrRefusesThem) {
  auto good = assemble("1.0.0", R"({"updater":{"pubkey":"k"}})");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->plugins["updater"]["pubkey"], "k");
  for (std::string_view bad : {"[]", "{", "", "null"}) {
    EXPECT_FALSE(assemble("1.0.0", bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::platform
