#include "platform/runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "platform/log.h"

namespace notes_desktop_lib::platform::runtime {
namespace {

int worker_count() {
  auto cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 2, 4);
}

constexpr int kBlockingCount = 8;

// Never destroyed: a task may still be running (a dialog, a keyring prompt) when the process
// exits, and joining it from a static destructor would hang the exit.
asio::thread_pool& workers() {
  static auto* pool = new asio::thread_pool(static_cast<std::size_t>(worker_count()));
  return *pool;
}

asio::thread_pool& blocking() {
  static auto* pool = new asio::thread_pool(static_cast<std::size_t>(kBlockingCount));
  return *pool;
}

}  // namespace

namespace {

// An exception escaping a pool thread would end the process: log it instead.
void run_logged(const std::function<void()>& fn, const char* what) {
  try {
    fn();
  } catch (const std::exception& e) {
    log::get("notes_desktop_lib")->error("{} ended with an exception: {}", what, e.what());
  } catch (...) {
    log::get("notes_desktop_lib")->error("{} ended with an unknown exception", what);
  }
}

}  // namespace

void spawn(std::function<void()> task) {
  asio::post(workers(), [task = std::move(task)] { run_logged(task, "a task"); });
}

void post_blocking(std::function<void()> job) {
  asio::post(blocking(), [job = std::move(job)] { run_logged(job, "a blocking job"); });
}

int worker_threads() { return worker_count(); }
int blocking_threads() { return kBlockingCount; }

}  // namespace notes_desktop_lib::platform::runtime
