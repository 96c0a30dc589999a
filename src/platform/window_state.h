#pragma once
// The window-state file ".window-state.json": per window label, the geometry and flags a
// window had when the application last exited. The platform applies it when a window of that
// label is created; visibility is never saved from nor applied to a window. GTK-free.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "error/result.h"

namespace notes_desktop_lib::platform::window_state {

inline constexpr char kFileName[] = ".window-state.json";
/// The largest window-state file read; a larger one is a read problem.
inline constexpr std::size_t kMaxFileBytes = 64 << 10;

/// Which parts of a window's state are saved and restored.
enum Flag : std::uint32_t {
  kSize = 0x01,
  kPosition = 0x02,
  kMaximized = 0x04,
  kVisible = 0x08,
  kDecorations = 0x10,
  kFullscreen = 0x20,
};
/// Size, position, maximized, decorations and full screen; never visibility.
inline constexpr std::uint32_t kFlags = kSize | kPosition | kMaximized | kDecorations | kFullscreen;  // 0x37

/// One window's record (sizes and positions in logical pixels). prev_x and prev_y keep the
/// position the window had before it was maximized.
struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

/// Window label → its state.
using WindowStates = std::map<std::string, WindowState, std::less<>>;

/// Parses the file's text. Every record must have all ten fields, each once and of its type
/// (unknown fields are ignored); otherwise the whole text is refused with the reason.
Result<WindowStates, std::string> parse(std::string_view text);

/// The file's text: a JSON object indented by two blanks, fields in record order.
std::string serialize(const WindowStates& states);

/// Reads `directory`/.window-state.json. A missing file is no saved state (an empty map); an
/// unreadable or invalid one is an error text, after which the caller starts with no state.
/// Anything but a regular file, and a file over kMaxFileBytes, is unreadable; opening never
/// waits.
Result<WindowStates, std::string> read(const std::filesystem::path& directory);

/// Writes `directory`/.window-state.json (creating the folder) through a temporary file that
/// is renamed over it, so a crash never leaves half a file.
Result<void, std::string> write(const std::filesystem::path& directory, const WindowStates& states);

/// The state to keep for a window: the parts `flags` names from `current`, the rest from
/// `saved` (so visibility keeps whatever the file had).
WindowState capture(const WindowState& saved, const WindowState& current, std::uint32_t flags = kFlags);

}  // namespace notes_desktop_lib::platform::window_state
