#pragma once
// Why reading or writing the server setting failed (the settings module's error type).
// Converted into an IpcError at the command boundary.
#include <string>
#include <utility>

namespace notes_desktop_lib::error {

struct SettingsError {
  enum class Kind {
    Write,     // path: the settings file; detail: the system error
    Encode,    // detail: the encoder's error
    Poisoned,  // the settings lock was poisoned by a panicking writer
  };
  Kind kind = Kind::Poisoned;
  std::string path;
  std::string detail;

  static SettingsError write(std::string path, std::string system_error) {
    return {Kind::Write, std::move(path), std::move(system_error)};
  }
  static SettingsError encode(std::string error) { return {Kind::Encode, {}, std::move(error)}; }
  static SettingsError poisoned() { return {Kind::Poisoned, {}, {}}; }

  /// The case name with its fields, for the log: `Write { path: "…", source: "…" }`.
  std::string debug() const;
  /// The display text, which is also the message the page receives.
  std::string message() const;
};

}  // namespace notes_desktop_lib::error
