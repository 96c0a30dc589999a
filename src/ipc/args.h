#pragma once
// Reading command arguments from the page's JSON before a command body runs. The readers'
// messages follow one form: "invalid type: {found}, expected {wanted}", "missing field `{}`",
// "unknown field `{}`, expected {}", "unknown variant `{}`, expected {}".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "ipc/descriptions.h"
#include "platform/invoke.h"
#include "shortcuts/menu_key.h"

namespace notes_desktop_lib::ipc::args {

/// How a reader message names a JSON value it did not expect: "integer `5`",
/// "floating point `1.5`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string unexpected(const platform::Json& value);

/// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(const std::vector<std::string_view>& names);

Result<std::string, std::string> read_string(const platform::Json& value);
Result<bool, std::string> read_bool(const platform::Json& value);
/// An array of integers 0 to 255.
Result<std::vector<std::uint8_t>, std::string> read_bytes(const platform::Json& value);
/// The key's exact name, or an object whose one member is the name with the value null.
Result<shortcuts::MenuKey, std::string> read_menu_key(const platform::Json& value);
/// An object with exactly the five members, or an array of their values in member order.
Result<shortcuts::MenuKeyCombo, std::string> read_menu_key_combo(const platform::Json& value);
/// An object of the five items (a missing one counts as null), or an array of five values.
Result<shortcuts::MenuShortcuts, std::string> read_menu_shortcuts(const platform::Json& value);

/// The refusal text of an argument that could not be read.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);

/// The argument `key` of the call, or nullptr when the call has none.
const platform::Json* find_arg(const platform::Json& call_args, std::string_view key);

/// A reader of one argument type, named in the descriptions' type notation ("string").
template <class T>
struct Reader {
  std::string_view type;
  Result<T, std::string> (*read)(const platform::Json&);
};
inline constexpr Reader<std::string> kString{"string", read_string};
inline constexpr Reader<std::vector<std::uint8_t>> kBytes{"Vec<u8>", read_bytes};
inline constexpr Reader<shortcuts::MenuShortcuts> kMenuShortcuts{"MenuShortcuts", read_menu_shortcuts};

/// Reads the described argument `arg` of `command` from the call's argument object with
/// `reader`; the key is the description's. The error is the bridge's full refusal text:
/// "invalid args `{key}` for command `{command}`: …", a missing key reading "command
/// {command} missing required key {key}". A reader of another type than the described one is
/// a fault of the shell, refused as "internal error" before anything is read.
template <class T>
Result<T, std::string> take(const platform::Json& call_args, std::string_view command, const ArgDescription& arg,
                            const Reader<T>& reader) {
  if (arg.type != reader.type) return Err(std::string("internal error"));
  const platform::Json* value = find_arg(call_args, arg.key);
  if (!value)
    return Err(invalid_args(arg.key, command,
                            "command " + std::string(command) + " missing required key " + std::string(arg.key)));
  auto read = reader.read(*value);
  if (!read) return Err(invalid_args(arg.key, command, read.error()));
  return std::move(read).value();
}

}  // namespace notes_desktop_lib::ipc::args
