// Deep links are read by the same URL parser as every other URL of the shell.
#include "deep_link/parse.h"
#include "platform/url.h"

namespace notes_desktop_lib::deep_link {

std::optional<UrlParts> split_url(std::string_view text) {
  auto parsed = platform::url::parse(text);
  if (!parsed) return std::nullopt;
  const auto& url = *parsed;
  UrlParts parts;
  parts.scheme = url.scheme;
  if (url.host) parts.host = url.host->kind == platform::url::HostKind::Empty ? std::string() : url.host->serialize();
  parts.path = url.has_opaque_path ? url.opaque_path : url.pathname();
  parts.query = url.query;
  return parts;
}

}  // namespace notes_desktop_lib::deep_link
