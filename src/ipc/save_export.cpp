/*
 * Puts finished archive bytes into a file at a place the user picks. write_export asks the save
 * dialog and hands a chosen path to save_to_chosen_path, which runs write_file_atomically and
 * turns its outcome into a log line and an IPC result. The atomic write fills a temporary file in
 * the target's own directory and renames it over the target, so a failure before the rename leaves
 * an old file as it was. write_export does not call check_export, so a caller that wants the
 * argument checks has to run them first.
 */
#include "ipc/save_export.h"

#include "platform/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "platform/dialogs.h"
#include "platform/log.h"

namespace notes_desktop_lib::ipc {
namespace {

using platform::is_white_space;
using platform::next_scalar;

constexpr const char* kLogTarget = "notes_desktop_lib::ipc";

// Loops because write may accept fewer bytes than it was offered. On false, errno holds the
// reason, so the caller must read it before any other call.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // EINTR means a signal came before any byte was taken, so the same range is offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of zero sets no errno; without this line the caller would report a stale value.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string random_name_part() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are inclusive: 0 to 61 covers the 62 characters and stays clear of the terminating
  // null at index 62.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string part(6, 'x');
  for (char& c : part) c = kAlphabet[pick(engine)];
  return part;
}

std::string temporary_file_name(std::string_view file_name, std::string_view random_part) {
  // A file name has at most 255 bytes; a chosen name near that limit would make the
  // temporary name too long and a valid export fail. Only then is the copy of the chosen
  // name inside it shortened, at a character boundary.
  constexpr std::size_t kNameMax = 255;
  constexpr std::string_view kSuffix = ".orvu-export.tmp";
  // The 2 stands for the two dots. With a six-character random part this is 2 + 6 + 16 = 24, which
  // leaves 231 bytes for the chosen name.
  const std::size_t fixed = 2 + random_part.size() + kSuffix.size();
  std::string_view kept = file_name;
  if (fixed + kept.size() > kNameMax) {
    // file_name[end] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx),
    // cutting there would split a character, so end moves back to the lead byte.
    std::size_t end = kNameMax > fixed ? kNameMax - fixed : 0;
    while (end > 0 && (static_cast<unsigned char>(file_name[end]) & 0xC0) == 0x80) --end;
    kept = file_name.substr(0, end);
  }
  return "." + std::string(kept) + "." + std::string(random_part) + std::string(kSuffix);
}

bool is_acceptable_export_file_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  std::size_t count = 0;
  std::optional<char32_t> first, last;
  // The loop has no step of its own: next_scalar moves i forward. The limit of 200 therefore
  // counts characters, not bytes.
  for (std::size_t i = 0; i < name.size();) {
    auto c = next_scalar(name, i);
    if (!c) return false;
    if (++count > 200) return false;
    if (*c <= 0x1F || (*c >= 0x7F && *c <= 0x9F) || *c == '/' || *c == ':' || *c == '\\') return false;
    if (!first) first = c;
    last = c;
  }
  // The name is not empty, so the loop ran at least once and both optionals hold a value.
  if (is_white_space(*first) || is_white_space(*last)) return false;
  // The last dot decides, so "a.zip.txt" is refused. Setting bit 0x20 maps "Z" to "z", which makes
  // the comparison ignore case.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const auto extension = name.substr(dot + 1);
  return extension.size() == 3 && (extension[0] | 0x20) == 'z' && (extension[1] | 0x20) == 'i' &&
         (extension[2] | 0x20) == 'p';
}

Result<void, error::IpcError> check_export(std::string_view file_name, std::size_t size) {
  if (!is_acceptable_export_file_name(file_name)) {
    return Err(error::IpcError::invalid_input("the file name must be a plain name ending in .zip"));
  }
  if (size == 0) return Err(error::IpcError::invalid_input("the export is empty"));
  if (size > kMaxExportBytes) {
    return Err(error::IpcError::invalid_input(fmt::format("the export is larger than {} bytes", kMaxExportBytes)));
  }
  return Ok{};
}

std::string error_category(int e) {
  switch (e) {
    case ENOSPC: return "no storage space";
    case EDQUOT: return "filesystem quota exceeded";
    case EACCES:
    case EPERM: return "permission denied";
    case EEXIST: return "entity already exists";
    case ENOENT: return "entity not found";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case EROFS: return "read-only filesystem or storage medium";
    case ENAMETOOLONG: return "invalid filename";
    case EINVAL: return "invalid input parameter";
    case EXDEV: return "cross-device link or rename";
    case EFBIG: return "file too large";
    case EIO: return "input/output error";
    case ELOOP: return "filesystem loop or indirection limit";
    case EBUSY: return "resource busy";
    default: return "uncategorized error";
  }
}

Result<void, std::string> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                                const std::function<std::string()>& name_part) {
  const std::filesystem::path target(path);
  // The temporary file needs a directory to sit in, so a bare file name is refused, as is a path
  // that ends in a slash.
  if (!target.has_parent_path() || !target.has_filename() || target.filename() == "." || target.filename() == "..") {
    return Err(std::string("invalid input parameter"));
  }
  const auto directory = target.parent_path();
  const std::string file_name = target.filename().string();

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = (directory / temporary_file_name(file_name, name_part())).string();
    // O_EXCL makes open fail on a name that exists, even as a symbolic link, so another file is
    // never written through. Only that EEXIST leads to a new draw.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Err(error_category(errno));
  }
  // Too many temporary files exist: the log shows the category alone.
  if (fd < 0) return Err(error_category(EEXIST));

  // The error number is passed by value, so close and unlink cannot change it before it is
  // reported.
  auto fail = [&](int e) -> Result<void, std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return Err(error_category(e));
  };
  // The umask may only take bits away; say exactly what the saved file keeps.
  if (::fchmod(fd, 0600) != 0) return fail(errno);
  if (!write_all(fd, bytes)) return fail(errno);
  // The data has to reach the disk before the rename; otherwise a crash could leave the target
  // name on an incomplete file.
  if (::fsync(fd) != 0) return fail(errno);
  // close can still report a write error, so it is checked before the rename. Setting fd to -1
  // keeps fail from closing the same number twice.
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return Ok{};
}

Result<bool, error::IpcError> write_export(std::string_view file_name, std::span<const std::uint8_t> bytes) {
  const auto answer = platform::show_save_dialog({.title = "Export All Notes",
                                                  .filter_name = "Zip archive",
                                                  .filter_extension = "zip",
                                                  .suggested_name = std::string(file_name),
                                                  .parent_label = "main"});
  using Outcome = platform::SaveDialogAnswer::Outcome;
  // Cancelling is a normal answer, not an error, and leaves no log line.
  if (answer.outcome == Outcome::Cancelled) return false;
  if (answer.outcome == Outcome::NotAPath) return Err(error::IpcError::internal("the save dialog returned no file path"));

  return save_to_chosen_path(answer.path, bytes);
}

Result<bool, error::IpcError> save_to_chosen_path(const std::string& path, std::span<const std::uint8_t> bytes,
                                                  const std::function<std::string()>& name_part) {
  auto log = platform::log::get(kLogTarget);
  if (auto written = write_file_atomically(path, bytes, name_part); !written) {
    log->warn("export not written: {}", written.error());
    return Err(error::IpcError::internal("could not write the export file"));
  }
  log->info("export saved ({} bytes)", bytes.size());
  return true;
}

}  // namespace notes_desktop_lib::ipc
