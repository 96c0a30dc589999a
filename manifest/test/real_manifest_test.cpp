// The real manifest as compiled into the executable, with the real web app.
#include <regex>

#include <gtest/gtest.h>

#include "platform/context.h"

namespace notes_desktop_lib::platform {
namespace {

const Context& real() {
  // Compiled-in values are assembled once and shared by the tests. A failed build is reported
  // through EXPECT, since ASSERT cannot return from a lambda that yields a value.
  static const Context context = [] {
    auto built = build_context();
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
    return std::move(built).value();
  }();
  return context;
}

TEST(RealManifest, IdentityAndMainWindow) {
  const Context& c = real();
  EXPECT_EQ(c.product_name, "Orvu");
  EXPECT_EQ(c.version, "1.4.1");
  EXPECT_EQ(c.identifier, "app.orvunotes.desktop");
  EXPECT_EQ(c.package_name, "notes-desktop");
  EXPECT_EQ(c.dev_url, "http://localhost:1420/");
  // Exactly one window is expected, and the test must stop here otherwise, because the next line
  // takes a reference to the first.
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  // Comparing the four sizes as one tuple makes a swapped width and height fail, and a failure
  // prints all of them together.
  EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(1200, 780, 720, 480));
  EXPECT_TRUE(w.create && w.center && w.decorations && w.resizable && w.maximizable && w.minimizable && w.closable && w.focus);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.drag_drop_enabled);
}

TEST(RealManifest, Policies) {
  // The header is compared as one string, so the order of the directives and the "; " between them
  // count as well as the sources. A policy change in the manifest has to be repeated here.
  EXPECT_EQ(csp_header(real()),
            "base-uri 'none'; "
            "connect-src 'self' ipc: http://ipc.localhost https: wss: http://localhost:* http://127.0.0.1:* "
            "ws://localhost:* ws://127.0.0.1:*; "
            "default-src 'self'; font-src 'self' data:; form-action 'none'; frame-ancestors 'none'; "
            "frame-src 'none'; img-src 'self' data: blob: https:; media-src 'self' blob:; object-src 'none'; "
            "script-src 'self'; style-src 'self' 'unsafe-inline'; worker-src 'self' blob:");
  const auto& dev = real().dev_csp;
  // Nine is the two directives checked next plus the seven in the loop, so an extra development
  // directive fails here even though no line names it.
  EXPECT_EQ(dev.size(), 9u);
  EXPECT_EQ(dev.at("script-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(dev.at("style-src"), "'self' 'unsafe-inline'");
  for (const char* same : {"base-uri", "connect-src", "default-src", "font-src", "frame-ancestors", "img-src", "object-src"}) {
    // at() throws when a directive is absent, so a missing one fails the test instead of comparing
    // as empty.
    EXPECT_EQ(dev.at(same), real().csp.at(same)) << same;
  }
}

TEST(RealManifest, GrantTableIsCompleteAndExact) {
  // The map type, with its std::less<> comparator, must be the same as that of the grants, or the
  // two could not be compared with ==.
  const std::map<std::string, std::vector<std::string>, std::less<>> expected = {
      {"app_info", {"main", "settings"}},
      {"open_external", {"main"}},
      {"open_settings", {"main"}},
      {"plugin:event|listen", {"main", "settings"}},
      {"plugin:event|unlisten", {"main", "settings"}},
      {"plugin:window|close", {"settings"}},
      {"plugin:window|internal_toggle_maximize", {"main"}},
      {"plugin:window|set_focus", {"main", "settings"}},
      {"plugin:window|show", {"main", "settings"}},
      {"plugin:window|start_dragging", {"main", "settings"}},
      {"reset_api_base_url", {"main", "settings"}},
      {"save_export", {"main"}},
      {"session_token_clear", {"main", "settings"}},
      {"session_token_get", {"main", "settings"}},
      {"session_token_set", {"main", "settings"}},
      {"set_api_base_url", {"main", "settings"}},
      {"set_menu_shortcuts", {"main"}},
      {"take_pending_deep_links", {"main"}},
  };
  // Whole-map equality fails on an extra command or label as well as on a missing one, and the
  // order of the labels counts too. Any new grant therefore has to be added above.
  EXPECT_EQ(real().grants, expected);
  // No window may emit events, nor use the log or the opener's and dialogs' page commands.
  for (const char* command : {"plugin:event|emit", "plugin:event|emit_to", "plugin:log|log", "plugin:opener|open_url",
                              "plugin:dialog|message", "plugin:window|destroy"}) {
    EXPECT_FALSE(is_granted(real(), command, "main")) << command;
    EXPECT_FALSE(is_granted(real(), command, "settings")) << command;
  }
}

TEST(RealManifest, PluginSettingsAndIcon) {
  const auto& plugins = real().plugins;
  EXPECT_EQ(plugins["deep-link"], nlohmann::json::parse(R"({"desktop":{"schemes":["orvu"]}})"));
  const auto& updater = plugins["updater"];
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  // regex_match must cover the whole string, and [^/]+ keeps the host to one segment, so an extra
  // folder before "desktop" or a query at the end fails.
  EXPECT_TRUE(std::regex_match(updater["endpoints"][0].get<std::string>(),
                               std::regex("https://[^/]+/desktop/latest\\.json")));
  EXPECT_TRUE(updater["pubkey"].is_string());
  EXPECT_EQ(updater["requireSignedVersion"], true);
  // rfind with position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(real().api_base_url.rfind("https://", 0), 0u);
  EXPECT_EQ(real().default_icon.width, 32);
  EXPECT_EQ(real().default_icon.height, 32);
  // 32 × 32 pixels of four bytes each are 4096 bytes.
  EXPECT_EQ(real().default_icon.rgba.size(), 4096u);
}

TEST(RealManifest, EntryPageAndTheModulesItLoads) {
  auto entry = lookup_asset(real(), "/");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, "/index.html");
  EXPECT_EQ(entry->content_security_policy, csp_header(real()));
  // Every script and stylesheet the entry page names is embedded under that exact path.
  std::regex ref(R"re((?:src|href)="(/assets/[^"]+)")re");
  int refs = 0;
  // The iterator refers into the body of entry, so entry has to stay alive and unchanged during
  // the loop.
  for (std::sregex_iterator it(entry->body.begin(), entry->body.end(), ref), end; it != end; ++it, ++refs) {
    auto asset = lookup_asset(real(), (*it)[1].str());
    ASSERT_TRUE(asset);
    // Having an answer proves little, since an unknown path gets the entry page; only the equal
    // path shows that the file is embedded.
    EXPECT_EQ(asset->path, (*it)[1].str());
  }
  // Without this, a pattern that matched nothing would let the loop pass unchecked.
  EXPECT_GT(refs, 0);
  for (const Asset& asset : real().assets) {
    if (asset.path.ends_with(".js")) {
      EXPECT_EQ(asset.mime, "text/javascript") << asset.path;
    } else if (asset.path.ends_with(".css")) {
      EXPECT_EQ(asset.mime, "text/css") << asset.path;
    }
  }
}

}  // namespace
}  // namespace notes_desktop_lib::platform
