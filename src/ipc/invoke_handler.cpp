#include "ipc/invoke_handler.h"

#include <algorithm>
#include <string>

#include "error/ipc_error.h"
#include "ipc/error_conversions.h"
#include "ipc/descriptions.h"
#include "platform/log.h"
#include "platform/runtime.h"

namespace notes_desktop_lib::ipc {
namespace {

using platform::Invoke;

struct NameLengths {
  std::size_t shortest = SIZE_MAX;
  std::size_t longest = 0;
};

const NameLengths& name_lengths() {
  static const NameLengths lengths = [] {
    NameLengths l;
    for (const auto& command : export_commands()) {
      l.shortest = std::min(l.shortest, command.name.size());
      l.longest = std::max(l.longest, command.name.size());
    }
    return l;
  }();
  return lengths;
}

// Length first (outside the list's shortest and longest names a name is unknown at once), then
// the bytes; exact and case-sensitive. The names are the command list's own.
const CommandDescription* find_command(std::string_view name) {
  if (name.size() < name_lengths().shortest || name.size() > name_lengths().longest) return nullptr;
  for (const auto& command : export_commands())
    if (command.name.size() == name.size() && command.name == name && command.task) return &command;
  return nullptr;
}

// One call from start to its single answer. No exception leaves a task: a body that throws
// is a fault of the shell, logged with its detail and answered as an internal error.
void run_task(const CommandDescription& command, Invoke& call) {
  try {
    command.task(command, call);
  } catch (const std::exception& e) {
    platform::log::get("notes_desktop_lib::ipc")->error("command {} failed: {}", command.name, e.what());
    call.responder.reject(error::ipc_error_to_json(error::IpcError::internal("internal error")));
  } catch (...) {
    platform::log::get("notes_desktop_lib::ipc")->error("command {} failed with an unknown exception", command.name);
    call.responder.reject(error::ipc_error_to_json(error::IpcError::internal("internal error")));
  }
}

}  // namespace

bool invoke_handler(Invoke& call) {
  const CommandDescription* command = find_command(call.command);
  if (!command) return false;
  platform::runtime::spawn([command, call = std::move(call)]() mutable { run_task(*command, call); });
  return true;
}

std::vector<std::string_view> dispatched_commands() {
  std::vector<std::string_view> names;
  for (const auto& command : export_commands())
    if (command.task) names.push_back(command.name);
  return names;
}

}  // namespace notes_desktop_lib::ipc
