// Fuzz target: any text handed to the URL parser. Besides not crashing, an accepted URL's
// serialisation is itself a URL that serialises the same way, and a domain is lower-case
// ASCII with no forbidden character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/url.h"

namespace orvu_fuzz {

int url(const std::uint8_t* data, std::size_t size) {
  namespace url = notes_desktop_lib::platform::url;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = url::parse(text);
  if (!parsed) {
    (void)url::to_string(parsed.error());
    return 0;
  }
  const std::string href = parsed->href();
  auto again = url::parse(href);
  if (!again || again->href() != href) std::abort();
  if (parsed->host && parsed->host->kind == url::HostKind::Domain) {
    for (unsigned char c : parsed->host->text) {
      if (c >= 0x80 || (c >= 'A' && c <= 'Z') || c <= 0x20 || c == '%' || c == '/' || c == '@') std::abort();
    }
  }
  return 0;
}

}  // namespace orvu_fuzz
