/*
 * Renders a settings failure as text chosen by its kind: debug() quotes and escapes the path and
 * cause to keep them on one line, while message() gives a plain sentence without the cause.
 */
#include "error/settings_error.h"

#include <cstdio>

namespace notes_desktop_lib::error {
namespace {

// Quoted with JSON's escapes, so a path or system text with quotes or line breaks stays one
// readable log line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, so the bytes of a UTF-8 sequence (0x80 and up) pass through unchanged; as
  // negative chars they would fall into the control-character branch below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string SettingsError::debug() const {
  switch (kind) {
    case Kind::Write: return "Write { path: " + quoted(path) + ", source: " + quoted(detail) + " }";
    case Kind::Encode: return "Encode(" + quoted(detail) + ")";
    case Kind::Poisoned: return "Poisoned";
  }
  return "Poisoned";
}

std::string SettingsError::message() const {
  switch (kind) {
    case Kind::Write: return "could not write settings to " + path;
    case Kind::Encode: return "could not encode settings";
    case Kind::Poisoned: return "settings lock poisoned";
  }
  return "settings lock poisoned";
}

}  // namespace notes_desktop_lib::error
