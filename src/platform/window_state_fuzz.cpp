// Fuzz target: any text as the content of .window-state.json. An accepted text's states
// written out read back as the same states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/window_state.h"

namespace orvu_fuzz {

int window_state(const std::uint8_t* data, std::size_t size) {
  namespace ws = notes_desktop_lib::platform::window_state;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto states = ws::parse(text);
  if (!states) return 0;
  auto again = ws::parse(ws::serialize(*states));
  if (!again || *again != *states) std::abort();
  return 0;
}

}  // namespace orvu_fuzz
