#include "platform/page_origin.h"

#include <atomic>

#include "platform/url.h"

namespace notes_desktop_lib::platform {
namespace {

std::atomic<bool> development{false};

std::optional<DevServer>& server_slot() {
  static std::optional<DevServer>* slot = new std::optional<DevServer>();
  return *slot;
}

std::string origin_of(const url::Url& u) { return u.scheme + "://" + u.host_port(); }

std::string_view without_leading_slash(std::string_view url) {
  if (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return url;
}

}  // namespace

Result<DevServer, std::string> parse_dev_server(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) {
    return Err("the development server address `" + std::string(address) + "` is not a URL: " +
               std::string(url::to_string(parsed.error())));
  }
  const url::Url& u = *parsed;
  if (u.scheme != "http" && u.scheme != "https") {
    return Err("the development server address `" + std::string(address) + "` must be http or https");
  }
  if (!u.host || !u.host->is_loopback()) {
    return Err("the development server address `" + std::string(address) +
               "` must be on the loopback interface (localhost, 127.0.0.1 or [::1])");
  }
  if (u.has_credentials() || u.query || u.fragment) {
    return Err("the development server address `" + std::string(address) +
               "` must not carry credentials, a query or a fragment");
  }
  return DevServer{origin_of(u), u.href(), u.scheme + "://" + u.hostname() + "/*"};
}

void set_development_build() { development = true; }
bool is_development_build() { return development; }

void use_dev_server(DevServer server) { server_slot() = std::move(server); }
const std::optional<DevServer>& dev_server() { return server_slot(); }

std::string_view page_origin() { return dev_server() ? std::string_view(dev_server()->origin) : kAppOrigin; }

std::string page_url_pattern() {
  return dev_server() ? dev_server()->url_pattern : std::string(kAppOrigin) + "/*";
}

bool has_origin(std::string_view uri, std::string_view origin) {
  auto a = url::parse(uri);
  auto b = url::parse(origin);
  return a && b && a->host && b->host && a->scheme == b->scheme && *a->host == *b->host && a->port == b->port;
}

bool is_app_uri(std::string_view uri) {
  // The origin must end right there: "orvu-app://localhost.evil/" is another host.
  if (uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
  return uri.size() == kAppOrigin.size() || uri[kAppOrigin.size()] == '/';
}

bool is_page_uri(std::string_view uri) {
  return dev_server() ? has_origin(uri, dev_server()->origin) : is_app_uri(uri);
}

std::string dev_page_url(const DevServer& server, std::string_view url) {
  const std::string_view path = without_leading_slash(url);
  if (path.empty() || path == "index.html") return server.entry_url;
  return server.origin + "/" + std::string(path);
}

std::string page_url(std::string_view url) {
  if (dev_server()) return dev_page_url(*dev_server(), url);
  if (url.substr(0, kAppOrigin.size()) == kAppOrigin) return std::string(url);
  return std::string(kAppOrigin) + "/" + std::string(without_leading_slash(url));
}

}  // namespace notes_desktop_lib::platform
