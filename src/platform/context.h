#pragma once
// The application context: the manifest compiled into the executable (identity, window
// record, content-security policy, grant table, plugin settings, embedded assets). Built
// once at start-up and immutable afterwards. GTK-free.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/result.h"

namespace notes_desktop_lib::platform {

/// One window of the manifest (sizes in logical pixels).
struct WindowConfig {
  std::string label;
  std::string url;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool create = true;
  bool center = false;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;  // takes the focus when shown
  bool drag_drop_enabled = false;
};

/// An image as row-by-row RGBA bytes (width × height × 4).
struct Image {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

/// One embedded file, stored Brotli-compressed.
struct Asset {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::string_view mime;  // e.g. "text/javascript"
  std::span<const std::uint8_t> compressed;
  std::size_t decoded_size = 0;
};

/// An asset answer: the decoded body, its MIME type, and the CSP header for HTML answers.
struct AssetResponse {
  std::string path;  // the asset actually served
  std::string mime;
  std::string body;
  std::optional<std::string> content_security_policy;
};

struct Context {
  std::string product_name;
  std::string version;  // a semantic version
  std::string identifier;
  std::string package_name;  // packaging only; never shown
  std::vector<WindowConfig> windows;
  /// Directive → source list, as the manifest gives it.
  std::map<std::string, std::string> csp;
  /// The policy used instead while the page comes from the development server.
  std::map<std::string, std::string> dev_csp;
  /// The development server's address ("http://localhost:1420/").
  std::string dev_url;
  /// The built-in API server address (a build setting; the setup step validates it).
  std::string api_base_url;
  /// Plugin name → its settings object ("deep-link", "updater", ...).
  nlohmann::json plugins = nlohmann::json::object();
  /// Command (bare name, or "plugin:<plugin>|<command>") → the window labels allowed to call it.
  std::map<std::string, std::vector<std::string>, std::less<>> grants;
  /// The default window icon (32 × 32), for windows that set none of their own.
  Image default_icon;
  /// Every embedded asset, stored in the slot order of a minimal perfect hash by path ...
  std::span<const Asset> assets;
  /// ... whose per-bucket seeds these are (see lookup_asset).
  std::span<const std::uint32_t> asset_seeds;
};

/// Builds the context from the compiled-in manifest; an error text when it cannot (for
/// example a version that is not a semantic version).
Result<Context, std::string> build_context();

/// The "Content-Security-Policy" header value of the context's policy (the development
/// policy when `development`): "directive sources" joined by "; ".
std::string csp_header(const Context& context, bool development = false);

/// Asset lookup: exact path, then path + ".html", then path + "/index.html", else the entry
/// page "/index.html". A path that names no asset never answers another asset than these.
/// The body is decompressed per call; HTML answers carry the release policy. Empty only when
/// the entry page is missing or a stored body is damaged.
std::optional<AssetResponse> lookup_asset(const Context& context, std::string_view path);

/// True when the grant table admits `command` from the window labelled `label`.
bool is_granted(const Context& context, std::string_view command, std::string_view label);

}  // namespace notes_desktop_lib::platform
