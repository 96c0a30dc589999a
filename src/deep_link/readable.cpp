/*
 * Formats a link as one line of text for the log, with a route name and its fields passed through
 * quoted.
 */
#include "deep_link/readable.h"

#include <fmt/format.h>

namespace notes_desktop_lib::deep_link {
namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string readable(const DeepLink& link) {
  if (const auto* n = std::get_if<OpenNote>(&link)) return "OpenNote { note_id: " + quoted(n->note_id) + " }";
  if (const auto* t = std::get_if<OpenTag>(&link)) return "OpenTag { tag: " + quoted(t->tag) + " }";
  const auto& a = std::get<AuthCallback>(link);
  return "AuthCallback { state: " + quoted(a.state) + ", iss: " + (a.iss ? "Some(" + quoted(*a.iss) + ")" : "None") +
         " }";
}

}  // namespace notes_desktop_lib::deep_link
