#pragma once
// Reading and replacing the shell's own small files (settings.json, .window-state.json) so
// that whatever lies at their names cannot hang or flood the process: a FIFO, a device or a
// huge file is refused instead of read, and a link planted at a temporary name is never
// followed. GTK-free.
#include <cstddef>
#include <filesystem>
#include <string>

#include "error/result.h"

namespace notes_desktop_lib::platform::files {

/// Why a file could not be read.
struct ReadError {
  enum class Kind { NotFound, NotRegular, TooLarge, System };
  Kind kind = Kind::System;
  int os_error = 0;        // for System (and NotFound: ENOENT)
  std::size_t limit = 0;  // for TooLarge
  /// "not a regular file", "larger than 1048576 bytes", or the system's text with its number
  /// ("Permission denied (os error 13)").
  std::string text() const;
};

/// The whole content of the regular file at `path` (a symbolic link is followed to it), of at
/// most `max_bytes` bytes. Opening never waits (a FIFO or a device is refused once open, and
/// never read), and no more than `max_bytes` + 1 bytes are ever read.
Result<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

/// Opens `path` as a new, empty regular file for writing (mode 0666 before the file mode
/// mask), first removing what had that name: a symbolic link planted there is removed, never
/// followed, so the write cannot land elsewhere. A file descriptor, or the errno of the failure
/// (a folder at that name fails with EISDIR).
Result<int, int> create_replacing(const std::filesystem::path& path);

}  // namespace notes_desktop_lib::platform::files
