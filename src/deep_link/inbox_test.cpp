/*
 * Checks the inbox from three sides: plain ordering on one thread, several senders racing a drain,
 * and an emit that throws. Links are built with numbered note ids, so a lost, repeated or
 * reordered link shows in the ids alone.
 */
#include "deep_link/inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace notes_desktop_lib::deep_link {
namespace {

DeepLink note(int i) { return OpenNote{"n" + std::to_string(i)}; }

TEST(DeepLinkInbox, QueuedInOrderUntilTheFirstDrainThenEmitted) {
  DeepLinkInbox inbox;
  std::vector<DeepLink> emitted;
  auto emit = [&](const DeepLink& l) { emitted.push_back(l); };
  EXPECT_EQ(inbox.accept(note(1), emit), DeepLinkInbox::Delivery::Queued);
  EXPECT_EQ(inbox.accept(OpenTag{"a/b"}, emit), DeepLinkInbox::Delivery::Queued);
  EXPECT_EQ(inbox.accept(note(3), emit), DeepLinkInbox::Delivery::Queued);
  EXPECT_TRUE(emitted.empty());

  EXPECT_EQ(inbox.take_pending(), (std::vector<DeepLink>{note(1), OpenTag{"a/b"}, note(3)}));
  EXPECT_TRUE(inbox.take_pending().empty());  // a reload drains again and gets nothing

  EXPECT_EQ(inbox.accept(note(4), emit), DeepLinkInbox::Delivery::Emitted);
  EXPECT_EQ(emitted, std::vector<DeepLink>{note(4)});
  EXPECT_TRUE(inbox.take_pending().empty());
}

// Links arriving from several threads while the page drains: each reaches the page exactly
// once, either in the drain's answer or as an event, and each thread's links keep their order.
TEST(DeepLinkInbox, ConcurrentArrivalAndDrainDeliverEachLinkExactlyOnce) {
  // Thread timing differs from run to run, so a single round could miss a bad interleaving.
  for (int round = 0; round < 50; ++round) {
    DeepLinkInbox inbox;
    // The callback guards its vector itself, so the test does not lean on the inbox calling emit
    // under its own lock.
    std::mutex emitted_mutex;
    std::vector<DeepLink> emitted;
    auto emit = [&](const DeepLink& l) {
      std::lock_guard lock(emitted_mutex);
      emitted.push_back(l);
    };
    constexpr int kThreads = 4, kPerThread = 200;
    // Senders spin on this until the main thread sets it, so they start close together and can
    // overlap the drain.
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
      senders.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        // Each number is unique across threads and can be split again: thread 2 at i = 5 sends
        // 405, and 405 / 200 gives back 2 while 405 % 200 gives 5.
        for (int i = 0; i < kPerThread; ++i) inbox.accept(note(t * kPerThread + i), emit);
      });
    }
    go = true;
    std::vector<DeepLink> drained;
    std::thread drainer([&] { drained = inbox.take_pending(); });
    for (auto& s : senders) s.join();
    drainer.join();

    // Drained links must come first here, since the order check below reads this list as each
    // sender's order of arrival.
    std::vector<DeepLink> all = drained;
    all.insert(all.end(), emitted.begin(), emitted.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread)) << "round " << round;
    std::set<std::string> ids;
    for (const auto& l : all) ids.insert(std::get<OpenNote>(l).note_id);
    EXPECT_EQ(ids.size(), all.size()) << "a link was delivered twice, round " << round;
    // Everything drained arrived before everything emitted, per sender.
    std::vector<int> last(kThreads, -1);
    for (const auto& l : all) {
      const int n = std::stoi(std::get<OpenNote>(l).note_id.substr(1));
      EXPECT_GT(n % kPerThread, last[n / kPerThread]) << "out of order, round " << round;
      last[n / kPerThread] = n % kPerThread;
    }
  }
}

TEST(DeepLinkInbox, PoisonedByAThrowingEmitDropsLaterLinksAndDrainsEmpty) {
  DeepLinkInbox inbox;
  // Without this first drain the next link would be queued and the throwing callback would never
  // run.
  EXPECT_TRUE(inbox.take_pending().empty());
  auto throwing = [](const DeepLink&) { throw std::runtime_error("boom"); };
  EXPECT_THROW(inbox.accept(note(1), throwing), std::runtime_error);
  int calls = 0;
  EXPECT_EQ(inbox.accept(note(2), [&](const DeepLink&) { ++calls; }), DeepLinkInbox::Delivery::Dropped);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(inbox.take_pending().empty());
}

}  // namespace
}  // namespace notes_desktop_lib::deep_link
