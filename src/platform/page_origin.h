#pragma once
// Where the windows' pages come from: the embedded assets under the application's own scheme,
// or, in a development build, the development server on the loopback interface. The bridge,
// the shell flag and navigation treat that origin as the application's own. GTK-free.
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace notes_desktop_lib::platform {

/// The origin of the embedded assets; pages are served from kAppOrigin + "/<path>".
inline constexpr std::string_view kAppOrigin = "orvu-app://localhost";

/// The development server of a development build.
struct DevServer {
  std::string origin;     // "http://localhost:1420"
  std::string entry_url;  // "http://localhost:1420/", where the entry page is loaded from
  /// "http://localhost/*": the web engine's address patterns cannot name a port, so the
  /// injected script checks the exact origin itself.
  std::string url_pattern;
};

/// Reads a development server address: an http or https URL on a loopback host (localhost,
/// 127.0.0.0/8, [::1]) with no credentials, query or fragment. An error text otherwise: the
/// server's pages get the bridge, so it must be this machine's.
Result<DevServer, std::string> parse_dev_server(std::string_view address);

/// Marks the process as a development build; the development entry calls it before the run
/// step. Nothing else can turn it on.
void set_development_build();
bool is_development_build();

/// The development server the windows load from; set by the application build in a
/// development build, empty in a release build.
void use_dev_server(DevServer server);
const std::optional<DevServer>& dev_server();

/// The origin of the application's own pages: the development server's, else kAppOrigin.
std::string_view page_origin();

/// The address pattern of the application's own pages, for scripts injected into them.
std::string page_url_pattern();

/// True for an address inside the embedded assets' origin.
bool is_app_uri(std::string_view uri);

/// True when `uri` is a document of the application's own origin (exactly: scheme, host and
/// port; "orvu-app://localhost.evil/" and "http://localhost:14200/" are others).
bool is_page_uri(std::string_view uri);

/// The address a window loads for its manifest `url` ("index.html", "guide/", ...): under
/// the application's scheme, or in a development build from the development server, whose
/// entry address stands for the entry page.
std::string page_url(std::string_view url);

/// The development-server form of the above, for a given server.
std::string dev_page_url(const DevServer& server, std::string_view url);

/// True when `uri` has exactly the origin `origin` (both parsed as URLs).
bool has_origin(std::string_view uri, std::string_view origin);

}  // namespace notes_desktop_lib::platform
