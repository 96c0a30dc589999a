/*
 * Reads small files under a size limit and creates fresh ones in place of whatever held the name.
 * Both functions work on file descriptors, so the type and size checks apply to the very file that
 * is then read, not to a name that could change in between. Failures come back as values.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace notes_desktop_lib::platform::files {

// NotFound and System leave the switch to share the errno text; the other kinds carry no errno.
std::string ReadError::text() const {
  switch (kind) {
    case Kind::NotRegular: return "not a regular file";
    case Kind::TooLarge: return "larger than " + std::to_string(limit) + " bytes";
    case Kind::NotFound:
    case Kind::System: break;
  }
  return std::string(std::strerror(os_error)) + " (os error " + std::to_string(os_error) + ")";
}

Result<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const auto failure = [](int err) {
    return ReadError{err == ENOENT ? ReadError::Kind::NotFound : ReadError::Kind::System, err, 0};
  };
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Err(failure(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return Err(failure(err));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Err(ReadError{ReadError::Kind::NotRegular, 0, 0});
  }
  const ReadError too_large{ReadError::Kind::TooLarge, 0, max_bytes};
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return Err(too_large);
  }
  std::string content;
  char chunk[8192];
  // The file may grow while it is read: stop one byte past the limit.
  while (content.size() <= max_bytes) {
    // Asks for at most one byte past the limit. With a limit of 4096 the first read wants 4097;
    // after 4096 bytes the next wants 1, and getting it proves the file too large.
    const std::size_t want = std::min(sizeof chunk, max_bytes + 1 - content.size());
    ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Err(failure(err));
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (content.size() > max_bytes) return Err(too_large);
  return content;
}

Result<int, int> create_replacing(const std::filesystem::path& path) {
  // A name that is already free is fine; other failures end here.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Err(errno);
  // O_EXCL never follows a link: something that appeared meanwhile makes the open fail.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Err(errno);
  return fd;
}

}  // namespace notes_desktop_lib::platform::files
