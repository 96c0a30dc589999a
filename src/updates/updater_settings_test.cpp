/*
 * Checks that unusable updater settings are refused with an exact message, and that the signed
 * version is read correctly out of a minisign trusted comment. The settings cases pass through
 * read_updater_settings and, if that succeeds, Updater::build, so a row can expect its error from
 * either step.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "updates/updater.h"

namespace notes_desktop_lib::updates {
namespace {

// A real minisign public key, as the build setting carries it.
constexpr const char* kKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjlBOTVFMThDMjc0RDIxMwpSV1FUMG5UQ0dGNnB1U1hOb1BXV0RrU3dQcmtP"
    "SnphSk92YS9jbERzU3lDRUp3RVdYM00rSm1jZgo=";

TEST(UpdaterSettings, UnusableSettingsAreRefusedWithAReason) {
  struct Case {
    const char* name;
    nlohmann::json updater;
    const char* error;  // nullptr: usable
  };
  const Case cases[] = {
      {"the manifest's form",
       {{"endpoints", {"https://orvunotes.app/desktop/latest.json"}}, {"pubkey", kKey}, {"requireSignedVersion", true}},
       nullptr},
      {"no endpoint", {{"endpoints", nlohmann::json::array()}, {"pubkey", kKey}}, "no update feed address is configured"},
      {"plain http feed", {{"endpoints", {"http://orvunotes.app/desktop/latest.json"}}, {"pubkey", kKey}},
       "the update feed address is not https: http://orvunotes.app/desktop/latest.json"},
      {"endpoints not a list", {{"endpoints", "https://x/latest.json"}, {"pubkey", kKey}},
       "the updater's \"endpoints\" is not a list"},
      {"key not base64", {{"endpoints", {"https://x/latest.json"}}, {"pubkey", "not base64!"}},
       "the update public key is not valid base64"},
      {"key of another kind", {{"endpoints", {"https://x/latest.json"}}, {"pubkey", "aGVsbG8K"}},
       "the update public key is not a minisign public key"},
      {"requireSignedVersion not a boolean",
       {{"endpoints", {"https://x/latest.json"}}, {"pubkey", kKey}, {"requireSignedVersion", "yes"}},
       "the updater's \"requireSignedVersion\" is not a boolean"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A list that is not a list stops here, while the plain http address is well-formed text and
    // is refused later, by build.
    auto settings = read_updater_settings(c.updater);
    if (!settings) {
      error = settings.error();
    } else if (auto built = Updater::build(*settings, HttpOptions{}, InstallTarget{}); !built) {
      error = built.error();
    }
    // error is still as constructed when both steps succeed, which is what a nullptr row expects.
    // The case name tells a failing row apart.
    EXPECT_EQ(error, c.error ? c.error : "") << c.name;
  }
}

TEST(UpdaterSettings, SignedVersionIsReadFromTheTrustedComment) {
  // Tabs separate the fields, and the version may stand last, as here, or alone, as in the next
  // line.
  EXPECT_EQ(signed_version("timestamp:1\tfile:Orvu.AppImage\tversion:1.5.0"), "1.5.0");
  EXPECT_EQ(signed_version("version:2.0.0-rc.1"), "2.0.0-rc.1");
  EXPECT_EQ(signed_version("timestamp:1\tfile:version:9.9.9.AppImage"), std::nullopt)
      << "a file name that contains the word is not the field";
  // A field without a value counts as absent, so with requireSignedVersion on,
  // download_and_install would refuse such a release.
  EXPECT_EQ(signed_version("timestamp:1\tversion:"), std::nullopt);
}

}  // namespace
}  // namespace notes_desktop_lib::updates
