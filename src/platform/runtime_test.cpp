#include "platform/runtime.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace notes_desktop_lib::platform::runtime {
namespace {

TEST(Runtime, BlockingJobsRunOffTheWorkerAndComeBack) {
  std::promise<std::string> done;
  spawn([&] {
    auto worker = std::this_thread::get_id();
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

  auto unit = spawn_blocking([] {});
  EXPECT_TRUE(unit.join().ok());
}

// More waiting tasks than workers must not starve the blocking pool: waits happen there only.
TEST(Runtime, TasksWaitingOnBlockingJobsDoNotDeadlock) {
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
      if (++finished == kTasks) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace
}  // namespace notes_desktop_lib::platform::runtime
