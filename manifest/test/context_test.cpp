// The context compiled from the fixture manifest and asset folder: values, lookup order,
// misses, policy header and grants.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "manifest/runtime/context_assembly.h"

namespace notes_desktop_lib::platform {
namespace {

const Context& fixture() {
  // Built once, on first use, and shared by the tests, so a test that needs a different context
  // must change a copy. The check is an EXPECT because ASSERT macros return void and cannot be
  // used in a lambda that returns a value.
  static const Context context = [] {
    auto built = build_context();
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
    return std::move(built).value();
  }();
  return context;
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are on disk, which the byte-for-byte comparison with
  // the embedded files relies on.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FixtureContext, CarriesTheManifestValuesAndBuildSettings) {
  const Context& c = fixture();
  EXPECT_EQ(c.product_name, "Fixture Notes");
  EXPECT_EQ(c.version, "2.0.0-rc.1+build.7");
  EXPECT_EQ(c.identifier, "org.example.fixture");
  EXPECT_EQ(c.api_base_url, "https://api.example.org");
  // ASSERT stops the test here on a wrong count, before the lines below index into the list.
  ASSERT_EQ(c.windows.size(), 2u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].width, 640);
  EXPECT_FALSE(c.windows[0].visible);
  EXPECT_EQ(c.windows[1].url, "guide/");
  EXPECT_FALSE(c.windows[1].create);
  EXPECT_EQ(c.plugins["updater"]["endpoints"], nlohmann::json::array({"https://updates.example.org/desktop/latest.json"}));
  EXPECT_EQ(c.plugins["updater"]["pubkey"], "RWTfixturekey");
  EXPECT_EQ(c.plugins["deep-link"]["desktop"][0]["schemes"][0], "fx");
}

TEST(FixtureContext, DecodesTheDefaultIconAtCompileTime) {
  const Image& icon = fixture().default_icon;
  ASSERT_EQ(icon.width, 2);
  ASSERT_EQ(icon.height, 1);
  std::vector<std::uint8_t> pixels(icon.rgba.begin(), icon.rgba.end());
  // Two pixels of four bytes each, in RGBA order: opaque red, then blue with alpha 128. The second
  // one would show a lost or premultiplied alpha.
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST(FixtureContext, EmbedsEveryFileOfTheAssetFolderUnchanged) {
  const std::filesystem::path root = ORVU_FIXTURE_ASSETS;
  std::set<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Asset paths start with "/" and use forward slashes, so the relative path is brought to the
    // same form; generic_string does this on platforms with another separator.
    if (entry.is_regular_file()) on_disk.insert("/" + entry.path().lexically_relative(root).generic_string());
  }
  std::set<std::string> embedded;
  for (const Asset& asset : fixture().assets) embedded.insert(std::string(asset.path));
  // Comparing whole sets catches a file that was not embedded as well as an asset that has no
  // file.
  EXPECT_EQ(embedded, on_disk);
  for (const std::string& path : on_disk) {
    auto response = lookup_asset(fixture(), path);
    ASSERT_TRUE(response) << path;
    // The path is compared too, because a missed lookup would still answer, with the entry page.
    EXPECT_EQ(response->path, path);
    // The leading "/" is dropped because joining an absolute path to root would replace root
    // instead of extending it.
    EXPECT_EQ(response->body, read_file(root / path.substr(1))) << path;
  }
}

TEST(AssetLookup, FollowsExactThenHtmlThenIndexThenEntryPage) {
  struct Case {
    const char* name;
    const char* request;
    const char* served;
    const char* mime;
  };
  // The rows follow the order in which spellings are tried. "/guide" misses as itself and as
  // "/guide.html", then matches "/guide/index.html"; "/notes/42" misses all three and gets the
  // entry page. "/assets/app-1a2b" shows that only ".html" is ever appended, not ".js".
  static const Case cases[] = {
      {"root", "/", "/index.html", "text/html"},
      {"entry page", "/index.html", "/index.html", "text/html"},
      {"html suffix", "/about", "/about.html", "text/html"},
      {"folder index", "/guide", "/guide/index.html", "text/html"},
      {"folder with slash", "/guide/", "/guide/index.html", "text/html"},
      {"module script", "/assets/app-1a2b.js", "/assets/app-1a2b.js", "text/javascript"},
      {"query is ignored", "/assets/app-1a2b.js?v=2", "/assets/app-1a2b.js", "text/javascript"},
      {"stylesheet", "/assets/style-9f8e.css", "/assets/style-9f8e.css", "text/css"},
      {"svg", "/assets/logo.svg", "/assets/logo.svg", "image/svg+xml"},
      {"font", "/fonts/sans.woff2", "/fonts/sans.woff2", "font/woff2"},
      {"json", "/data.json", "/data.json", "application/json"},
      {"unknown kind", "/assets/blob.bin", "/assets/blob.bin", "application/octet-stream"},
      {"unknown path", "/notes/42", "/index.html", "text/html"},
      {"near miss of a script", "/assets/app-1a2b.jsx", "/index.html", "text/html"},
      {"case differs", "/ABOUT.html", "/index.html", "text/html"},
      {"html suffix on a script", "/assets/app-1a2b", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    auto response = lookup_asset(fixture(), c.request);
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->path, c.served) << c.name;
    EXPECT_EQ(response->mime, c.mime) << c.name;
  }
}

// The table is a minimal perfect hash, so every unknown path lands on a slot that holds some
// other asset. Probe until every slot has been hit by a miss: each must answer the entry page.
TEST(AssetLookup, AMissNeverAnswersTheAssetInItsSlot) {
  const Context& c = fixture();
  std::set<std::size_t> slots_hit;
  // The loop ends as soon as every slot has been hit; 20000 is only an upper bound, and the count
  // after the loop fails if it was reached too early.
  for (int i = 0; i < 20000 && slots_hit.size() < c.assets.size(); ++i) {
    std::string path = "/assets/missing-" + std::to_string(i) + ".js";
    // Repeats the two hash steps of the lookup to learn which slot the path as requested lands on:
    // seed 0 picks the bucket, and that bucket's seed picks the slot.
    auto bucket = asset_path_hash(0, path) % c.asset_seeds.size();
    slots_hit.insert(asset_path_hash(c.asset_seeds[bucket], path) % c.assets.size());
    auto response = lookup_asset(c, path);
    ASSERT_TRUE(response);
    ASSERT_EQ(response->path, "/index.html") << path;
  }
  EXPECT_EQ(slots_hit.size(), c.assets.size());
}

TEST(AssetLookup, OnlyHtmlAnswersCarryThePolicy) {
  auto page = lookup_asset(fixture(), "/about");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_security_policy, "default-src 'self'; style-src 'self' 'unsafe-inline'");
  auto script = lookup_asset(fixture(), "/assets/app-1a2b.js");
  ASSERT_TRUE(script);
  // No policy at all is expected here, not an empty string.
  EXPECT_FALSE(script->content_security_policy);
  EXPECT_EQ(csp_header(fixture(), /*development=*/true), "default-src 'self' 'unsafe-eval'");
}

TEST(AssetLookup, NoEntryPageMeansNoAnswer) {
  Context empty = fixture();
  // Only the assets of the copy are cleared; the seeds stay, so it is the zero asset count that
  // ends the lookup, before it could be used as a divisor.
  empty.assets = {};
  EXPECT_FALSE(lookup_asset(empty, "/index.html"));
}

// The compile tool computes the same hash (its tests pin the same values).
TEST(AssetLookup, HashAgreesWithTheCompileTool) {
  // With seed 0 and no characters the loop never runs, so this value pins the starting constant
  // and the final mixing alone.
  EXPECT_EQ(asset_path_hash(0, ""), 2872998923u);
  EXPECT_EQ(asset_path_hash(0, "/index.html"), 528702661u);
  EXPECT_EQ(asset_path_hash(7, "/index.html"), 1412659657u);
  // The largest seed makes the 32-bit multiplication wrap, so a tool that computes in wider
  // integers without truncating would disagree here.
  EXPECT_EQ(asset_path_hash(4294967295u, "/assets/app.js"), 1356391629u);
}

TEST(Grants, AdmitOnlyTheListedLabels) {
  struct Case {
    const char* command;
    const char* label;
    bool granted;
  };
  // Refusals come in three kinds: a label missing from a listed command, a command with no entry,
  // and near matches. "pin" is a prefix of "ping" and still gets nothing, since names are compared
  // whole.
  static const Case cases[] = {
      {"ping", "main", true},
      {"ping", "aux", true},
      {"pong", "aux", true},
      {"pong", "main", false},
      {"plugin:window|show", "main", true},
      {"plugin:window|show", "aux", false},
      {"plugin:window|close", "main", false},  // not in the table at all
      {"ping", "", false},
      {"pin", "main", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_granted(fixture(), c.command, c.label), c.granted) << c.command << " from " << c.label;
  }
}

}  // namespace
}  // namespace notes_desktop_lib::platform
