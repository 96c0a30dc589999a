#include "platform/restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/deep_link_component.h"
#include "platform/log.h"

extern char** environ;

namespace notes_desktop_lib::platform {
namespace {

std::mutex restart_mutex;
std::optional<std::filesystem::path> requested;

// Runs when the process exits after its event loop ended (the components' exit work, such as
// saving the window state, is done by then): replaces the process instead of ending it.
void restart_at_exit() {
  auto exe = pending_restart();
  if (!exe) return;
  auto error = exec_restart(*exe);
  log::get("notes_desktop_lib::updates")->error("could not start {} again: {}", exe->string(), error);
}

}  // namespace

void request_restart(std::filesystem::path executable) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(restart_at_exit); });
  std::lock_guard lock(restart_mutex);
  requested = std::move(executable);
}

std::optional<std::filesystem::path> pending_restart() {
  std::lock_guard lock(restart_mutex);
  return requested;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args,
                                           std::span<const std::string> schemes) {
  std::vector<std::string> kept;
  for (const auto& arg : args) {
    if (!is_deep_link_argument(arg, schemes)) kept.push_back(arg);
  }
  return kept;
}

std::string exec_restart(const std::filesystem::path& executable) {
  auto args = restart_arguments(process_arguments(), registered_deep_link_schemes());
  std::string program = executable.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execve(program.c_str(), argv.data(), environ);
  return std::strerror(errno);
}

}  // namespace notes_desktop_lib::platform
