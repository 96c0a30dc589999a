/*
 * Turns the window-state file into a map of records and back, and merges a fresh record into a
 * saved one. Reading loads the text under a size limit, parses it as JSON and checks each record
 * field by field; the first problem refuses the whole file, and errors travel up as text that
 * gains the window label and file path on the way. Writing serializes the map to a temporary file,
 * syncs it and renames it into place. No state is held between calls.
 */
#include "platform/window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace notes_desktop_lib::platform::window_state {
namespace {

using nlohmann::json;

// record_of checks these names before it reads a value, because at() throws on a missing key and
// that would happen outside the try block in parse().
constexpr const char* kFields[] = {"width", "height", "x", "y", "prev_x", "prev_y",
                                   "maximized", "visible", "decorated", "fullscreen"};

template <class Int>
Result<Int, std::string> integer(const json& record, const char* field) {
  const json& v = record.at(field);
  bool fits = false;
  // Unsigned values are tested first because is_number_integer() is true for them too, and one
  // above the int64 range would wrap in the signed branch. For a u32, 4294967295 fits and
  // 4294967296 does not; -1 takes the signed branch and fails against the minimum of 0. A number
  // with a fraction or exponent, such as 800.0, takes neither branch and is refused.
  if (v.is_number_unsigned()) {
    fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
  } else if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    fits = n >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
           n <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
  }
  if (!fits) return Err(std::string("field `") + field + "` is not a " + (std::is_signed_v<Int> ? "i32" : "u32"));
  // After the range check the value fits in an int64 for either type, so neither conversion loses
  // anything.
  return static_cast<Int>(v.get<std::int64_t>());
}

Result<bool, std::string> boolean(const json& record, const char* field) {
  const json& v = record.at(field);
  if (!v.is_boolean()) return Err(std::string("field `") + field + "` is not a boolean");
  return v.get<bool>();
}

Result<WindowState, std::string> record_of(const json& record) {
  if (!record.is_object()) return Err(std::string("a window record is not an object"));
  for (const char* field : kFields) {
    if (!record.contains(field)) return Err(std::string("missing field `") + field + "`");
  }
  WindowState s;
  auto width = integer<std::uint32_t>(record, "width");
  auto height = integer<std::uint32_t>(record, "height");
  auto x = integer<std::int32_t>(record, "x");
  auto y = integer<std::int32_t>(record, "y");
  auto prev_x = integer<std::int32_t>(record, "prev_x");
  auto prev_y = integer<std::int32_t>(record, "prev_y");
  // Widths and heights are a different Result type from the positions, so they need a loop of
  // their own. Each result must be checked before it is dereferenced below.
  for (auto* r : {&width, &height}) {
    if (!r->ok()) return Err(r->error());
  }
  for (auto* r : {&x, &y, &prev_x, &prev_y}) {
    if (!r->ok()) return Err(r->error());
  }
  auto maximized = boolean(record, "maximized");
  auto visible = boolean(record, "visible");
  auto decorated = boolean(record, "decorated");
  auto fullscreen = boolean(record, "fullscreen");
  for (auto* r : {&maximized, &visible, &decorated, &fullscreen}) {
    if (!r->ok()) return Err(r->error());
  }
  // The values are positional and must follow the order in which WindowState declares its members.
  return WindowState{*width, *height, *x, *y, *prev_x, *prev_y, *maximized, *visible, *decorated, *fullscreen};
}

}  // namespace

Result<WindowStates, std::string> parse(std::string_view text) {
  // nlohmann keeps the last of two equal keys without a word, so repeats are caught here:
  // one set of seen keys per open object.
  std::vector<std::set<std::string>> open_objects;
  std::string repeated;
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      // Each object gets its own set, so "width" in two different windows is no repeat, while a
      // second "width" in the same record is.
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end: open_objects.pop_back(); break;
      case json::parse_event_t::key:
        // Depth 2 holds the fields of a window record; labels (depth 1) may repeat, the
        // later one winning, as in any JSON map.
        if (depth == 2 && !open_objects.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
          repeated = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    // True keeps the value; false would make the parser drop it from the document.
    return true;
  };
  json document;
  try {
    document = json::parse(text, watch);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers beyond a double ("1e999"), which the parser reports as out
    // of range: either would otherwise end start-up.
    return Err(std::string(e.what()));
  }
  // Checked once parsing is over, so a syntax error is reported ahead of a repeated field.
  if (!repeated.empty()) return Err("duplicate field `" + repeated + "`");
  if (!document.is_object()) return Err(std::string("the window state is not a JSON object"));
  WindowStates states;
  for (const auto& [label, record] : document.items()) {
    auto state = record_of(record);
    if (!state.ok()) return Err("window `" + label + "`: " + state.error());
    states.insert_or_assign(label, *state);
  }
  return states;
}

std::string serialize(const WindowStates& states) {
  // The ordered variant keeps fields as inserted, where plain json would sort them by name. The
  // labels come out sorted because the map is.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, s] : states) {
    document[label] = {{"width", s.width},         {"height", s.height},       {"x", s.x},
                       {"y", s.y},                 {"prev_x", s.prev_x},       {"prev_y", s.prev_y},
                       {"maximized", s.maximized}, {"visible", s.visible},     {"decorated", s.decorated},
                       {"fullscreen", s.fullscreen}};
  }
  return document.dump(2);
}

Result<WindowStates, std::string> read(const std::filesystem::path& directory) {
  const auto file = directory / kFileName;
  auto text = files::read_regular_file(file, kMaxFileBytes);
  if (!text) {
    // A first run has no file yet, so this is a success with nothing saved, unlike the other read
    // errors.
    if (text.error().kind == files::ReadError::Kind::NotFound) return WindowStates{};
    return Err("could not read " + file.string() + ": " + text.error().text());
  }
  auto states = parse(*text);
  if (!states.ok()) return Err(file.string() + ": " + states.error());
  return states;
}

Result<void, std::string> write(const std::filesystem::path& directory, const WindowStates& states) {
  std::error_code ec;
  // A folder that already exists sets no error.
  std::filesystem::create_directories(directory, ec);
  if (ec) return Err("could not create " + directory.string() + ": " + ec.message());
  const auto file = directory / kFileName;
  // The temporary file sits in the same folder because rename() cannot cross file systems.
  const auto temp = directory / (std::string(kFileName) + ".tmp");
  const std::string text = serialize(states);
  // A fresh file: a link planted at the temporary name is removed, never written through.
  auto created = files::create_replacing(temp);
  if (!created) return Err("could not write " + temp.string() + ": " + std::strerror(created.error()));
  const int fd = *created;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The reason is taken before close(), which may overwrite errno.
      std::string reason = std::strerror(errno);
      ::close(fd);
      return Err("could not write " + temp.string() + ": " + reason);
    }
    // write() may accept only part of the text: if 200 of 500 bytes go through, the next round
    // sends the remaining 300.
    done += static_cast<std::size_t>(n);
  }
  // The data is synced before the rename, so the final name does not come to point at contents
  // still unwritten after a crash.
  const bool synced = ::fsync(fd) == 0;
  const int sync_error = errno;
  // close() stands first so that it runs even when the sync failed. If both fail, the sync error
  // is the one reported.
  if (::close(fd) != 0 || !synced) {
    return Err("could not write " + temp.string() + ": " + std::strerror(synced ? errno : sync_error));
  }
  // rename() swaps the file in one step: a reader sees the old contents or the new, and a failure
  // leaves the old file in place.
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    return Err("could not replace " + file.string() + ": " + std::strerror(errno));
  }
  return Ok{};
}

WindowState capture(const WindowState& saved, const WindowState& current, std::uint32_t flags) {
  // Starting from saved means a part whose flag is unset passes through untouched. The default
  // flags, 0x37, lack kVisible (0x08), so visible comes from saved.
  WindowState kept = saved;
  if (flags & kSize) {
    kept.width = current.width;
    kept.height = current.height;
  }
  if (flags & kPosition) {
    kept.x = current.x;
    kept.y = current.y;
    kept.prev_x = current.prev_x;
    kept.prev_y = current.prev_y;
  }
  if (flags & kMaximized) kept.maximized = current.maximized;
  if (flags & kVisible) kept.visible = current.visible;
  if (flags & kDecorations) kept.decorated = current.decorated;
  if (flags & kFullscreen) kept.fullscreen = current.fullscreen;
  return kept;
}

}  // namespace notes_desktop_lib::platform::window_state
