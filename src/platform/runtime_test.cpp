/*
 * Tests the two thread pools and the hand-over to the GTK thread by running real work on them.
 * Most tests start work with spawn or a spawn_blocking call, pass the result back through a
 * promise, and put a time limit on the wait, so a deadlock shows up as a failed assertion instead
 * of a hung run. The last test plays the GTK thread itself by owning and iterating the default
 * main context.
 */
#include "platform/runtime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/main_thread.h"

namespace notes_desktop_lib::platform::runtime {
namespace {

TEST(Runtime, BlockingJobsRunOffTheWorkerAndComeBack) {
  std::promise<std::string> done;
  spawn([&] {
    auto worker = std::this_thread::get_id();
    // Both branches decay to const char*, so that is the job's result type, and the value is
    // wrapped in std::string before it is compared.
    auto job = spawn_blocking([worker] { return std::this_thread::get_id() != worker ? "other thread" : "same"; });
    auto result = job.join();
    done.set_value(result.ok() ? std::string(result.value()) : result.error());
  });
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), "other thread");
}

TEST(Runtime, AFailedBlockingJobIsAnErrorForItsCaller) {
  auto failing = spawn_blocking([]() -> int { throw std::runtime_error("keyring vanished"); });
  auto result = failing.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "keyring vanished");

  // A job returning nothing takes the void form of JoinHandle, where only ok() carries
  // information.
  auto unit = spawn_blocking([] {});
  EXPECT_TRUE(unit.join().ok());
}

// More waiting tasks than workers must not starve the blocking pool: waits happen there only.
TEST(Runtime, TasksWaitingOnBlockingJobsDoNotDeadlock) {
  // There are at most four workers, so 16 tasks keep them all waiting in join while the jobs
  // finish on the other pool.
  constexpr int kTasks = 16;
  std::atomic<int> finished{0};
  std::promise<void> all;
  for (int i = 0; i < kTasks; ++i) {
    spawn([&] {
      auto job = spawn_blocking([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 1;
      });
      (void)job.join();
      // The atomic increment returns the new count, so exactly one task sees 16; a second
      // set_value would throw.
      if (++finished == kTasks) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// A continuation gets the job's value, or the text of what it threw, once, on the pool.
TEST(Runtime, BlockingJobsHandTheirOutcomeOnWithoutAWait) {
  struct Seen {
    std::string outcome;
    std::thread::id thread;
  };
  auto run = [](auto job) {
    // Shared because the continuation ends up in a std::function, which needs a copyable callable,
    // and a promise can only be moved.
    auto seen = std::make_shared<std::promise<Seen>>();
    spawn_blocking_then(job, [seen](auto outcome) {
      seen->set_value({outcome ? "value " + std::to_string(outcome.value()) : "error " + outcome.error(),
                       std::this_thread::get_id()});
    });
    auto future = seen->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  };
  auto ok = run([] { return 7; });
  EXPECT_EQ(ok.outcome, "value 7");
  EXPECT_NE(ok.thread, std::this_thread::get_id());
  EXPECT_EQ(run([]() -> int { throw std::runtime_error("keyring vanished"); }).outcome, "error keyring vanished");
}

// From a worker, the GTK-thread step is queued and its continuation runs there with the result;
// the worker is free at once.
TEST(MainThread, ChainedStepsRunOnTheGtkThreadAndAnswerThere) {
  GMainContext* context = g_main_context_default();
  // While this thread owns the default context, no other thread can dispatch its sources.
  ASSERT_TRUE(g_main_context_acquire(context));
  std::vector<std::string> seen;
  std::promise<void> queued;
  spawn([&] {
    run_on_main_then([] { return std::string("shown"); }, [&](Result<std::string, std::string> r) {
      seen.push_back((on_main_thread() ? "main: " : "elsewhere: ") + (r ? r.value() : r.error()));
    });
    run_on_main_then([]() -> int { throw std::runtime_error("no window"); },
                     [&](Result<int, std::string> r) { seen.push_back(r ? "value" : "error: " + r.error()); });
    queued.set_value();
  });
  ASSERT_EQ(queued.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(seen.empty()) << "nothing runs before the GTK thread does";
  // TRUE makes each iteration sleep until a source is ready, so the loop does not spin.
  while (seen.size() < 2 && g_main_context_iteration(context, TRUE)) {
  }
  g_main_context_release(context);
  EXPECT_EQ(seen, (std::vector<std::string>{"main: shown", "error: no window"}));
}

}  // namespace
}  // namespace notes_desktop_lib::platform::runtime
