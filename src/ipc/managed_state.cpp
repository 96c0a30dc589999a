/*
 * Holds one process-wide AppState pointer that is set at most once; the check and the assignment
 * share one lock, so two racing registrations cannot both succeed.
 */
#include "ipc/managed_state.h"

#include <mutex>

namespace notes_desktop_lib::ipc {
namespace {

std::mutex& state_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<AppState>& slot() {
  static auto* s = new std::shared_ptr<AppState>();  // never destroyed: tasks may outlive main
  return *s;
}

}  // namespace

bool manage_app_state(std::shared_ptr<AppState> state) {
  std::lock_guard lock(state_mutex());
  if (slot()) return false;
  slot() = std::move(state);
  return true;
}

std::shared_ptr<AppState> managed_app_state() {
  std::lock_guard lock(state_mutex());
  return slot();
}

}  // namespace notes_desktop_lib::ipc
