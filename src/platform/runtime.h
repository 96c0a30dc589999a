#pragma once
// The async runtime commands run on: a small worker pool for command tasks and a larger,
// separate pool for blocking work (secret store, dialogs, file writes) that a task waits on.
// GTK-free; both pools are created on first use and live until the process ends.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "error/result.h"
#include "platform/outcome.h"

namespace notes_desktop_lib::platform::runtime {

/// Runs `task` detached on a worker thread. Never blocks the caller. An exception escaping
/// `task` is logged and swallowed.
void spawn(std::function<void()> task);

/// Posts `job` to the blocking pool (the untyped half of spawn_blocking).
void post_blocking(std::function<void()> job);

/// Worker and blocking pool sizes, for the benchmark and the log.
int worker_threads();
int blocking_threads();

/// The answer of a job on the blocking pool; `join` waits for it. An exception thrown by the
/// job comes back as its text, which callers turn into their "… task failed: {}" message.
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::future<T> future) : future_(std::move(future)) {}

  Result<T, std::string> join() {
    auto get = [this]() -> T { return future_.get(); };
    return outcome_of(get, "the task ended with an unknown exception");
  }

 private:
  std::future<T> future_;
};

/// What a blocking job hands its continuation: its value, or the text of the exception it threw
/// (callers turn it into their "… task failed: {}" message).
template <class T>
using Joined = Result<T, std::string>;

/// Runs `job` on the blocking pool, then `then` with its outcome on the same pool thread. Never
/// waits: a command task chains its answer this way instead of holding a worker on `join`.
/// `then` runs exactly once, unless the process ends first.
template <class F, class Then>
void spawn_blocking_then(F job, Then then) {
  post_blocking([job = std::move(job), then = std::move(then)]() mutable {
    then(outcome_of(job, "the task ended with an unknown exception"));
  });
}

/// Runs `fn` on the blocking pool; the returned handle waits for its result. Only for code that
/// already runs on the blocking pool or its own thread: a worker must never wait on it.
template <class F>
auto spawn_blocking(F fn) -> JoinHandle<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
  JoinHandle<T> handle(task->get_future());
  post_blocking([task] { (*task)(); });
  return handle;
}

}  // namespace notes_desktop_lib::platform::runtime
