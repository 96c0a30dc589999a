#pragma once
// Waiting for a command that answers through a Reply, for tests and tools that call a command
// body directly. Never used on a runtime worker: that is exactly the wait commands avoid.
#include <chrono>
#include <future>
#include <memory>

#include "error/ipc_error.h"

namespace notes_desktop_lib::error {

/// Calls `start` with a Reply and waits for its answer; an answer that does not come within
/// `limit` is an internal error saying so.
template <class T, class Start>
Result<T, IpcError> await_reply(Start start, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto promise = std::make_shared<std::promise<Result<T, IpcError>>>();
  auto future = promise->get_future();
  start(Reply<T>([promise](Result<T, IpcError> answer) { promise->set_value(std::move(answer)); }));
  if (future.wait_for(limit) != std::future_status::ready) return Err(IpcError::internal("no answer in time"));
  return future.get();
}

}  // namespace notes_desktop_lib::error
