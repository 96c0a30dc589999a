#pragma once
// The GTK thread. Every GTK and WebKit call happens on the default main context's owner (the
// thread that runs the event loop); other threads hand work over with post_to_main, chain an
// answer with run_on_main_then, or (off the runtime's workers) wait with run_on_main. GTK-free.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "error/result.h"
#include "platform/outcome.h"

namespace notes_desktop_lib::platform {

/// Queues `fn` to run once on the GTK thread, from any thread. Never runs it inline. A job
/// still queued when the process ends is destroyed without running.
void post_to_main(std::function<void()> fn);

/// True on the thread that owns the default main context (the GTK thread while the loop
/// runs, or the starting thread before it).
bool on_main_thread();

/// Aborts with a message naming `what` when called off the GTK thread: GTK wrappers call it
/// first, since a GTK call from another thread corrupts state silently.
void assert_main_thread(const char* what);

/// Runs `fn` on the GTK thread, then `then` there with its result, or with the text of the
/// exception `fn` threw. Never waits, never runs inline: command tasks use it so that no worker
/// waits for the GTK thread. When the loop has ended before the job ran, neither runs and both
/// are destroyed (a Responder captured in `then` then rejects on its own).
template <class F, class Then>
void run_on_main_then(F fn, Then then) {
  post_to_main([fn = std::move(fn), then = std::move(then)]() mutable {
    then(outcome_of(fn, "the job ended with an unknown exception"));
  });
}

/// Runs `fn` on the GTK thread and waits for its result. Never from a command task: use
/// run_on_main_then there. On the GTK thread itself it runs
/// inline (waiting there would deadlock the loop). An exception thrown by `fn` is rethrown
/// to the waiting caller.
template <class F>
auto run_on_main(F fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  post_to_main([promise, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace notes_desktop_lib::platform
