/*
 * Decides whether a link may be opened and hands its normalised form to the platform's opener. The
 * text is measured, trimmed and parsed, then checked for a host, for credentials and last for its
 * scheme, so the first failing step picks the error. A refusal answers the reply directly;
 * otherwise the opener's callback does.
 */
#include "ipc/open_external.h"

#include "ipc/error_conversions.h"
#include "platform/log.h"
#include "platform/url_opener.h"

namespace notes_desktop_lib::ipc {
namespace {

using error::IpcError;
namespace url = platform::url;

constexpr std::size_t kMaxUrlBytes = 8192;

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The white-space character that ends at `end` (or starts at `start`), as its byte length; 0
// when there is none. Only the few multi-byte spaces need decoding.
std::size_t space_length_at(std::string_view s, std::size_t start) {
  // Callers must pass a start below s.size().
  const auto b = static_cast<unsigned char>(s[start]);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  // The lead byte gives the length. Four-byte characters and stray continuation bytes yield 0, as
  // no white space lies above U+3000.
  const std::size_t n = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 0;
  if (n == 0 || start + n > s.size()) return 0;
  // Bytes E2 80 83 give 0x2, then 0x80, then 0x2003, an em space, so the result is 3.
  char32_t c = b & (n == 2 ? 0x1F : 0x0F);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[start + k]) & 0x3F);
  return is_white_space(c) ? n : 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = space_length_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    std::size_t n = 0;
    // Tries 1, 2, then 3 bytes from the end and accepts only a character that fills them exactly.
    // For C2 A0, k = 1 sees a lone continuation byte and gets 0; k = 2 decodes U+00A0.
    for (std::size_t k = 1; k <= 3 && k <= s.size() && n == 0; ++k) {
      if (space_length_at(s, s.size() - k) == k) n = k;
    }
    if (n == 0) break;
    s.remove_suffix(n);
  }
  return s;
}

// Makes an omitted port and a written 80 compare equal under http.
std::optional<std::uint16_t> effective_port(const url::Url& u) {
  return u.port ? u.port : url::default_port(u.scheme);
}

bool same_origin(const url::Url& a, const url::Url& b) {
  return a.scheme == b.scheme && a.host && b.host && *a.host == *b.host && effective_port(a) == effective_port(b);
}

}  // namespace

Result<url::Url, IpcError> check_external_url(std::string_view text, const url::Url& server) {
  // Measured before trimming, so padding counts too.
  if (text.size() > kMaxUrlBytes) return Err(IpcError::invalid_input("the url is longer than 8 KiB"));
  auto parsed = url::parse(trim(text));
  if (!parsed) return Err(IpcError::invalid_input("not a valid url"));
  url::Url& u = *parsed;
  // Has to come before the scheme checks, which dereference the host.
  if (!u.host || u.host->kind == url::HostKind::Empty) return Err(IpcError::invalid_input("the url has no host"));
  if (u.has_credentials()) return Err(IpcError::invalid_input("the url must not contain a username or password"));
  if (u.scheme == "https") return std::move(u);
  if (u.scheme == "http" && (u.host->is_loopback() || same_origin(u, server))) return std::move(u);
  return Err(IpcError::invalid_input(
      "only https links can be opened (plain http only for localhost or the configured server)"));
}

void open_external_url(const config::SettingsStore& settings, std::string_view text, error::Reply<void> reply) {
  auto server = config::current_api_base_url(settings);
  if (!server) return reply(Err(error::settings_error_to_ipc_error(std::move(server).error())));
  auto checked = check_external_url(text, server->url);
  if (!checked) return reply(Err(std::move(checked).error()));
  platform::open_url(checked->href(), [reply = std::move(reply)](Result<void, platform::FrameworkError> opened) {
    if (!opened) {
      platform::log::get("notes_desktop_lib::ipc")->warn("could not open an external url: {}", opened.error().debug);
      return reply(Err(IpcError::internal("could not open the system browser")));
    }
    reply(Ok{});
  });
}

}  // namespace notes_desktop_lib::ipc
