#pragma once
// Where and how this installation is updated: an AppImage is replaced in place with one
// rename; a deb or rpm package goes through the system's package tool (run without a shell,
// with administrator rights through pkexec).
#include <filesystem>
#include <string>
#include <vector>

#include "error/result.h"
#include "updates/feed.h"

namespace notes_desktop_lib::updates {

struct InstallTarget {
  PackageKind kind = PackageKind::AppImage;
  /// The AppImage file that is replaced; for deb/rpm the installed executable.
  std::filesystem::path path;
  /// What is started again after the install.
  std::filesystem::path executable;
  /// deb/rpm: the package tool's command line; the package file's path is appended.
  std::vector<std::string> package_tool;
};

/// Finds out how the running program was installed: an AppImage (the runtime names it in
/// APPIMAGE), a file of the deb package "notes-desktop" or of the rpm package of that name.
Result<InstallTarget, std::string> detect_install_target();

/// The default package-tool command line for a kind.
std::vector<std::string> default_package_tool(PackageKind kind);

/// A downloaded package file in a private place: beside the AppImage it replaces (so the
/// final rename stays on one file system) or in a fresh 0700 temporary folder. Created 0600 and
/// never executable until it has been verified. Removed on destruction unless installed.
class StagedPackage {
 public:
  static Result<StagedPackage, std::string> create(const InstallTarget& target);
  StagedPackage(StagedPackage&& other) noexcept;
  StagedPackage& operator=(StagedPackage&&) = delete;
  ~StagedPackage();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  /// Installs the (verified) file: renames it over the AppImage, or hands it to the package tool.
  Result<void, std::string> install(const InstallTarget& target);

 private:
  StagedPackage(int fd, std::filesystem::path path, std::filesystem::path dir);
  int fd_ = -1;
  std::filesystem::path path_;
  std::filesystem::path private_dir_;  // removed with the file (deb/rpm only)
  bool installed_ = false;
};

/// Runs `argv` (argv[0] an absolute path) without a shell and waits; the exit status, or the
/// reason it could not run.
Result<int, std::string> run_program(const std::vector<std::string>& argv, std::string* stdout_text = nullptr);

}  // namespace notes_desktop_lib::updates
