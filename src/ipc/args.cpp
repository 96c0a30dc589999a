/*
 * Converts the JSON arguments of a call into C++ values, or into a message saying what was found
 * and what was expected. The readers build on one another: read_menu_shortcuts reads each item
 * with read_menu_key_combo, which uses read_bool and read_menu_key. Both structure readers first
 * let struct_members map an object or an array onto one list of member pointers, so the rest of
 * their code need not know which form arrived. The first error ends the read and is passed up
 * unchanged.
 */
#include "ipc/args.h"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "shortcuts/menu_shortcuts_json.h"

namespace notes_desktop_lib::ipc::args {
namespace {

using platform::Json;

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected(value), expected);
}

// The order is a contract: it gives the positions of the array form, and read_menu_key_combo
// relies on the four flags coming first and the key standing at index 4.
constexpr std::array<std::string_view, 5> kComboFields = {"primary", "ctrl", "alt", "shift", "key"};
// Must stay in the same order as the items array in read_menu_shortcuts, which pairs names and
// targets by index.
constexpr std::array<std::string_view, 5> kShortcutFields = {"newNote", "find", "settings", "toggleSidebar",
                                                             "exportNotes"};

template <std::size_t N>
std::optional<std::size_t> field_index(const std::array<std::string_view, N>& fields, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (fields[i] == name) return i;
  return std::nullopt;
}

template <std::size_t N>
std::string expected_fields(const std::array<std::string_view, N>& fields) {
  return one_of(std::vector<std::string_view>(fields.begin(), fields.end()));
}

// The members of a structure read from an object (by name; an unknown name refuses the whole
// value) or from an array (by position; the array must hold exactly the members).
template <std::size_t N>
Result<std::array<const Json*, N>, std::string> struct_members(const Json& value,
                                                               const std::array<std::string_view, N>& fields,
                                                               std::string_view struct_name) {
  // All pointers start as null, so a member the object lacks stays null and the caller decides
  // whether that is an error. The others point into `value` and are valid only while it lives.
  std::array<const Json*, N> members{};
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      auto index = field_index(fields, name);
      if (!index) return Err(fmt::format("unknown field `{}`, expected {}", name, expected_fields(fields)));
      members[*index] = &member;
    }
    return members;
  }
  if (value.is_array()) {
    // Four values for a combo give "invalid length 4, expected struct MenuKeyCombo with 5
    // elements".
    if (value.size() < N)
      return Err(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), struct_name, N));
    if (value.size() > N) return Err(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    for (std::size_t i = 0; i < N; ++i) members[i] = &value[i];
    return members;
  }
  return Err(invalid_type(value, fmt::format("struct {}", struct_name)));
}

}  // namespace

std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    // Signed and unsigned integers are stored apart, and each is read in its own type so that
    // large unsigned values print correctly.
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    // dump() supplies the quotes and escapes, so the format adds none.
    case Json::value_t::string: return fmt::format("string {}", value.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string one_of(const std::vector<std::string_view>& names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

const Json* find_arg(const Json& call_args, std::string_view key) {
  // Arguments that are not an object count as having no keys, so take() reports the key as
  // missing.
  if (!call_args.is_object()) return nullptr;
  auto it = call_args.find(key);
  return it == call_args.end() ? nullptr : &*it;
}

Result<std::string, std::string> read_string(const Json& value) {
  if (!value.is_string()) return Err(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<bool, std::string> read_bool(const Json& value) {
  if (!value.is_boolean()) return Err(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::vector<std::uint8_t>, std::string> read_bytes(const Json& value) {
  if (!value.is_array()) return Err(invalid_type(value, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& element : value) {
    // Only integers pass; 1.0 is a floating point value and is refused by type, even though it is
    // whole.
    if (element.is_number_unsigned() || element.is_number_integer()) {
      // Compared in the stored type: 18446744073709551615 read as a signed number would become -1.
      // A value of 256 is refused with "invalid value: integer `256`, expected u8".
      bool in_range = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                   : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
      if (!in_range) return Err(fmt::format("invalid value: {}, expected u8", unexpected(element)));
      // The range check above makes both conversions lossless.
      bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
      continue;
    }
    return Err(invalid_type(element, "u8"));
  }
  return bytes;
}

Result<shortcuts::MenuKey, std::string> read_menu_key(const Json& value) {
  const std::string* name = nullptr;
  if (value.is_string()) {
    name = value.get_ptr<const std::string*>();
  } else if (value.is_object()) {
    if (value.size() != 1) return Err(fmt::format("invalid value: map, expected map with a single key"));
    auto member = value.items().begin();
    if (!member.value().is_null()) return Err(invalid_type(member.value(), "unit variant"));
    // Points at the key stored inside `value`, not at a copy, so it is still valid after this
    // block.
    name = &member.key();
  } else {
    return Err(invalid_type(value, "string or map"));
  }
  // Both written forms meet here, so an unknown name gives the same message in either, listing
  // every accepted name.
  if (auto key = shortcuts::menu_key_from_name(*name)) return *key;
  std::vector<std::string_view> names;
  for (auto key : shortcuts::all_menu_keys()) names.push_back(shortcuts::menu_key_name(key));
  return Err(fmt::format("unknown variant `{}`, expected {}", *name, one_of(names)));
}

Result<shortcuts::MenuKeyCombo, std::string> read_menu_key_combo(const Json& value) {
  auto members = struct_members(value, kComboFields, "MenuKeyCombo");
  if (!members) return Err(std::move(members).error());
  shortcuts::MenuKeyCombo combo;
  // Same order as the first four names of kComboFields; the key is read separately because it is
  // not a boolean.
  std::array<bool*, 4> flags = {&combo.primary, &combo.ctrl, &combo.alt, &combo.shift};
  // Members are checked in member order; an object's missing member is reported after the
  // present ones have been read, as a missing field.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(*members)[i]) continue;
    auto flag = read_bool(*(*members)[i]);
    if (!flag) return Err(std::move(flag).error());
    *flags[i] = *flag;
  }
  if ((*members)[4]) {
    auto key = read_menu_key(*(*members)[4]);
    if (!key) return Err(std::move(key).error());
    combo.key = *key;
  }
  // Only an object can leave a gap, since an array's length was already checked. {"primary":true}
  // reports `ctrl`, the first name missing, while {"primary":1} has already failed on its type.
  for (std::size_t i = 0; i < kComboFields.size(); ++i)
    if (!(*members)[i]) return Err(fmt::format("missing field `{}`", kComboFields[i]));
  return combo;
}

Result<shortcuts::MenuShortcuts, std::string> read_menu_shortcuts(const Json& value) {
  auto members = struct_members(value, kShortcutFields, "MenuShortcuts");
  if (!members) return Err(std::move(members).error());
  shortcuts::MenuShortcuts out;
  // Targets in the order of kShortcutFields; a swap here would silently assign a combo to the
  // wrong item.
  std::array<std::optional<shortcuts::MenuKeyCombo>*, 5> items = {&out.new_note, &out.find, &out.settings,
                                                                   &out.toggle_sidebar, &out.export_notes};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json* member = (*members)[i];
    // A missing item and a null one both leave the optional empty, so {"newNote":null} reads the
    // same as {}.
    if (!member || member->is_null()) continue;
    auto combo = read_menu_key_combo(*member);
    // One bad combo refuses the whole map; the items read before it are discarded.
    if (!combo) return Err(std::move(combo).error());
    *items[i] = *combo;
  }
  return out;
}

}  // namespace notes_desktop_lib::ipc::args
