/*
 * Works out how the running program was installed, stages a new package file on disk and puts it
 * in place. detect_install_target yields the InstallTarget that StagedPackage::create and install
 * both branch on, so the two must be given the same target. Between them the caller writes the
 * package through fd() and checks it. An AppImage is then renamed over the old file, while deb and
 * rpm files are passed to an external tool through run_program. StagedPackage owns the descriptor,
 * the file and its folder, and its destructor cleans up on failure paths too.
 */
#include "updates/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

extern char** environ;

namespace notes_desktop_lib::updates {
namespace {

constexpr const char* package_name = "notes-desktop";

std::string errno_text(int err) { return std::strerror(err); }

// Compares whole lines exactly, without resolving links. A list that cannot be opened yields no
// lines and so gives false, which lets the caller probe for files that may not exist.
bool file_lists(const std::filesystem::path& list, const std::filesystem::path& exe) {
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line))
    if (line == exe.string()) return true;
  return false;
}

// Linux exposes the executable as a symlink under /proc. An empty path stands for failure and must
// be tested by the caller.
std::filesystem::path running_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

}  // namespace

// Each command line must end where the package path belongs, because install appends that path as
// the last argument.
std::vector<std::string> default_package_tool(PackageKind kind) {
  switch (kind) {
    case PackageKind::Deb: return {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y"};
    case PackageKind::Rpm: return {"/usr/bin/pkexec", "/usr/bin/rpm", "-U"};
    case PackageKind::AppImage: return {};
  }
  return {};
}

Result<InstallTarget, std::string> detect_install_target() {
  // Tried before the package databases. An unset, empty or relative value, or one that names no
  // regular file, falls through to the deb and rpm checks instead of failing.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
    std::filesystem::path path(appimage);
    std::error_code ec;
    if (path.is_absolute() && std::filesystem::is_regular_file(path, ec))
      return InstallTarget{PackageKind::AppImage, path, path, {}};
  }
  auto exe = running_executable();
  if (exe.empty()) return Err(std::string("the running program's path is unknown"));
  for (const char* list : {"/var/lib/dpkg/info/notes-desktop.list", "/var/lib/dpkg/info/notes-desktop:amd64.list"}) {
    if (file_lists(list, exe))
      return InstallTarget{PackageKind::Deb, exe, exe, default_package_tool(PackageKind::Deb)};
  }
  std::error_code ec;
  if (std::filesystem::exists("/usr/bin/rpm", ec)) {
    std::string owner;
    // The query format has no newline, so the captured text can be compared with the package name
    // directly. A file that no package owns gives a nonzero exit status and is passed over.
    auto status = run_program({"/usr/bin/rpm", "-qf", "--queryformat", "%{NAME}", exe.string()}, &owner);
    if (status && *status == 0 && owner == package_name)
      return InstallTarget{PackageKind::Rpm, exe, exe, default_package_tool(PackageKind::Rpm)};
  }
  return Err(std::string("this installation is neither an AppImage nor a deb or rpm package, so it cannot update itself"));
}

// Spawns the child with the current environment, collects its standard output if asked to, then
// reaps it. A nonzero exit status is still a successful result here; errors stand for a program
// that could not be started or waited for, or that died by a signal.
Result<int, std::string> run_program(const std::vector<std::string>& argv, std::string* stdout_text) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
    return Err(std::string("a program must be named by its absolute path"));
  // These pointers borrow from argv, which must stay unchanged until the spawn. posix_spawn needs
  // the closing null entry to find the end of the list.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_text) {
    // Close-on-exec keeps both pipe ends out of the child; the duplicate made on its standard
    // output does not inherit that flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return Err("could not run " + argv[0] + ": " + errno_text(errno));
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end, or the read loop below would never see end of file.
  if (stdout_text) close(out[1]);
  // posix_spawn returns its error code directly, so rc and not errno is turned into text.
  if (rc != 0) {
    if (stdout_text) close(out[0]);
    return Err("could not run " + argv[0] + ": " + errno_text(rc));
  }
  // Drained before waiting: a child that fills the pipe would block on its write while the parent
  // blocked in waitpid.
  if (stdout_text) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) stdout_text->append(buf, static_cast<std::size_t>(n));
    close(out[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Err("could not wait for " + argv[0] + ": " + errno_text(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return Err(fmt::format("{} was ended by signal {}", argv[0], WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

StagedPackage::StagedPackage(int fd, std::filesystem::path path, std::filesystem::path dir)
    : fd_(fd), path_(std::move(path)), private_dir_(std::move(dir)) {}

// The source must give up its descriptor and paths, or its destructor would close and delete what
// the new object now owns.
StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), private_dir_(std::move(other.private_dir_)),
      installed_(other.installed_) {
  other.fd_ = -1;
  other.path_.clear();
  other.private_dir_.clear();
}

// installed_ is set on the AppImage path alone, so a deb or rpm file and its folder are removed
// here even after the tool has succeeded.
StagedPackage::~StagedPackage() {
  if (fd_ >= 0) close(fd_);
  if (!installed_ && !path_.empty()) unlink(path_.c_str());
  if (!private_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(private_dir_, ec);
  }
}

Result<StagedPackage, std::string> StagedPackage::create(const InstallTarget& target) {
  if (target.kind == PackageKind::AppImage) {
    // For /opt/Notes.AppImage the template is /opt/.Notes.AppImage.update-XXXXXX. mkostemp
    // overwrites the X characters in tmpl, which then holds the real name. Staging in the same
    // folder matters because rename cannot cross file systems.
    auto tmpl = (target.path.parent_path() / ("." + target.path.filename().string() + ".update-XXXXXX")).string();
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);  // mode 0600: not runnable before it is verified
    if (fd < 0) return Err(fmt::format("could not create the update file beside {}: {}", target.path.string(), errno_text(errno)));
    return StagedPackage(fd, tmpl, {});
  }
  auto base = std::filesystem::temp_directory_path() / "orvu-update-XXXXXX";
  std::string dir = base.string();
  if (!mkdtemp(dir.data())) return Err("could not create a folder for the update: " + errno_text(errno));
  auto file = std::filesystem::path(dir) / (std::string("orvu-update.") + std::string(package_kind_name(target.kind)));
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // The text is taken before the cleanup, which may change errno.
    auto err = errno_text(errno);
    std::filesystem::remove_all(dir);
    return Err("could not create the update file: " + err);
  }
  return StagedPackage(fd, file, dir);
}

Result<void, std::string> StagedPackage::install(const InstallTarget& target) {
  if (fd_ < 0) return Err(std::string("the update file is not open"));
  // Flushes the contents to disk before the new file can take over the old name.
  if (fsync(fd_) != 0) return Err("could not write the update file: " + errno_text(errno));
  if (target.kind == PackageKind::AppImage) {
    struct stat st {};
    // Keeps the old file's permissions but makes sure the owner can read and run it: 0644 becomes
    // 0744. If the old file cannot be read by stat, 0755 is used. The set-user-ID and set-group-ID
    // bits are dropped below.
    mode_t mode = (stat(target.path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0755) | S_IRUSR | S_IXUSR;
    if (fchmod(fd_, mode & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0)
      return Err("could not make the update executable: " + errno_text(errno));
    // One rename: the AppImage is either the old file or the new one, never half of either.
    if (rename(path_.c_str(), target.path.c_str()) != 0)
      return Err(fmt::format("could not replace {}: {}", target.path.string(), errno_text(errno)));
    // The staged name is gone after the rename, so the destructor must have nothing left to
    // unlink.
    installed_ = true;
    path_.clear();
    return Ok{};
  }
  // No writable descriptor stays open while the tool reads the file. A second call to install then
  // stops at the check on fd_ above.
  close(fd_);
  fd_ = -1;
  if (target.package_tool.empty()) return Err(std::string("no package tool is known for this installation"));
  auto argv = target.package_tool;
  argv.push_back(path_.string());
  auto status = run_program(argv);
  if (!status) return Err(status.error());
  // With the default tools argv[0] is pkexec, so argv[1] names the program that did the work.
  if (*status != 0) return Err(fmt::format("{} failed with exit status {}", argv.size() > 1 ? argv[1] : argv[0], *status));
  return Ok{};
}

}  // namespace notes_desktop_lib::updates
