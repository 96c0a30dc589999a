// Fuzz target: any text as the content of settings.json. The reader either refuses it with a
// message or yields an address (or none), which then goes through the address rules; an
// accepted address is in normal form: validating its text again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/api_base_url.h"
#include "config/settings.h"

namespace orvu_fuzz {

int settings_reader(const std::uint8_t* data, std::size_t size) {
  namespace config = notes_desktop_lib::config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = config::read_settings_text(text);
  if (!read) {
    if (read.error().empty()) std::abort();
    return 0;
  }
  if (!read->has_value()) return 0;
  auto address = config::validate_api_base_url(**read);
  if (!address) {
    (void)address.error().display();
    return 0;
  }
  auto again = config::validate_api_base_url(address->href());
  if (!again || again->href() != address->href()) std::abort();
  if (address->scheme != "https" && address->scheme != "http") std::abort();
  return 0;
}

}  // namespace orvu_fuzz
