#pragma once
// Saving the export archive: the page hands over the finished bytes and a suggested name; the
// user picks the place in the native save dialog; the file appears there complete or not at all.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "error/ipc_error.h"
#include "error/result.h"

namespace notes_desktop_lib::ipc {

inline constexpr std::size_t kMaxExportBytes = 268'435'456;

/// A plain file name ending in ".zip": 1 to 200 characters, no surrounding white space, no
/// leading ".", no control characters, "/", ":" or "\".
bool is_acceptable_export_file_name(std::string_view file_name);

/// The argument checks of `save_export`, name first; nothing is shown or written.
Result<void, error::IpcError> check_export(std::string_view file_name, std::size_t size);

/// The dialog and the write (blocking; run on the blocking pool). True when saved, false when
/// the user cancelled.
Result<bool, error::IpcError> write_export(std::string_view file_name, std::span<const std::uint8_t> bytes);

/// The short category of a file-system error number, as the log shows it (never a path).
std::string error_category(int error_number);

/// How many temporary names a write tries before it gives up.
inline constexpr int kTemporaryNameAttempts = 65'536;

/// Draws the random part of a temporary name: six characters, each uniformly from A-Z, a-z, 0-9.
std::string random_name_part();

/// The name of the temporary file for `file_name`: "." + the name + "." + `random_part` +
/// ".orvu-export.tmp".
std::string temporary_file_name(std::string_view file_name, std::string_view random_part);

/// Writes `bytes` to `path` through an exclusive 0600 temporary file beside it, synced and
/// renamed over the target in one step. A taken temporary name is drawn again from `name_part`,
/// kTemporaryNameAttempts times in all. On failure the temporary file is gone and the error is
/// the failure's category.
Result<void, std::string> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                                const std::function<std::string()>& name_part = random_name_part);

/// The write to the path the dialog answered, with its log lines (the category of a failure,
/// never the path).
Result<bool, error::IpcError> save_to_chosen_path(const std::string& path, std::span<const std::uint8_t> bytes,
                                                  const std::function<std::string()>& name_part = random_name_part);

}  // namespace notes_desktop_lib::ipc
