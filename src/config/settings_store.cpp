// Saving settings.json atomically and reading the effective API server address.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "config/settings.h"
#include "platform/files.h"

namespace notes_desktop_lib::config {

// Called in the middle of a save with the write lock held, so a hook that reads or saves through
// the same store would deadlock. An exception it throws leaves the save and poisons the store.
void (*save_step_hook)(SaveStep) = nullptr;

namespace {

void step(SaveStep s) {
  if (save_step_hook) save_step_hook(s);
}

std::string errno_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno still holds the cause for the caller.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Holds the write lock; marks the store poisoned if it is released by an exception.
class PoisoningWriteLock {
 public:
  // Counting exceptions, not just testing for one, keeps a save run during some other unwinding
  // from poisoning the store.
  PoisoningWriteLock(std::shared_mutex& mutex, std::atomic<bool>& poisoned)
      : lock_(mutex), poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
  ~PoisoningWriteLock() {
    if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
  }

 private:
  // Released after the destructor body, so the flag is set before another thread can get the lock.
  std::unique_lock<std::shared_mutex> lock_;
  std::atomic<bool>& poisoned_;
  int exceptions_;
};

// Steps 3 to 6 of a save: folders, temporary file, write, sync, close, rename.
Result<void, std::string> replace_file(const std::filesystem::path& target, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return Err(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  step(SaveStep::FolderReady);

  std::filesystem::path temp = target;
  // settings.json becomes settings.json.tmp in the same folder, which keeps the rename within one
  // file system and therefore atomic.
  temp.replace_extension("json.tmp");
  // A fresh file: a link planted at the temporary name is removed, never written through.
  auto created = platform::files::create_replacing(temp);
  if (!created) return Err(errno_text(created.error()));
  const int fd = *created;
  step(SaveStep::TempOpened);

  const std::size_t half = text.size() / 2;
  bool ok = write_all(fd, text.data(), half);
  if (ok) step(SaveStep::HalfWritten);
  ok = ok && write_all(fd, text.data() + half, text.size() - half);
  if (ok) step(SaveStep::Written);
  // Synced before the rename, so the final name does not come to point at text that has not
  // reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // Kept now because the hook and close can overwrite errno.
  int err = errno;
  if (ok) step(SaveStep::Synced);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return Err(errno_text(err));
  step(SaveStep::Closed);

  if (::rename(temp.c_str(), target.c_str()) != 0) return Err(errno_text(errno));
  step(SaveStep::Renamed);
  return Ok{};
}

}  // namespace

Result<void, SettingsError> save_settings(SettingsStore& store, std::optional<platform::url::Url> address) {
  PoisoningWriteLock lock(store.mutex_, store.poisoned_);
  if (store.poisoned_) return Err(SettingsError::poisoned());

  Settings next{std::move(address)};
  auto text = encode_settings(next);
  if (!text) return Err(text.error());
  auto written = replace_file(store.path_, *text);
  if (!written) return Err(SettingsError::write(store.path_.string(), written.error()));
  // Memory follows the file: a failed save returns earlier and leaves the old address in effect.
  store.settings_ = std::move(next);
  return Ok{};
}

Result<EffectiveAddress, SettingsError> current_api_base_url(const SettingsStore& store) {
  std::shared_lock lock(store.mutex_);
  if (store.poisoned_) return Err(SettingsError::poisoned());
  if (store.settings_.api_base_url) return EffectiveAddress{*store.settings_.api_base_url, false};
  return EffectiveAddress{store.built_in_, true};
}

}  // namespace notes_desktop_lib::config
