// The event-name rule, apart from the GTK side of events.cpp: the bridge's message reader
// checks names with it too.
#include "platform/events.h"

namespace notes_desktop_lib::platform {

bool is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                    c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace notes_desktop_lib::platform
