#pragma once
// Accepted deep links wait here until the page first drains the inbox; from then on each is
// emitted at once. One mutex orders arrival and the drain, so every link reaches the page
// exactly once: in the answer of the first drain or as an event after it.
#include <functional>
#include <mutex>
#include <vector>

#include "deep_link/deep_link.h"

namespace notes_desktop_lib::deep_link {

class DeepLinkInbox {
 public:
  enum class Delivery { Queued, Emitted, Dropped };

  /// Queues `link` before the first drain; afterwards calls `emit` with it while holding the
  /// lock. Dropped when the inbox is poisoned (an earlier emit threw while holding it).
  Delivery accept(DeepLink link, const std::function<void(const DeepLink&)>& emit);

  /// Marks the inbox drained and takes every pending link in arrival order; empty and
  /// unchanged when poisoned.
  std::vector<DeepLink> take_pending();

  bool drained() const;

 private:
  mutable std::mutex mutex_;
  std::vector<DeepLink> pending_;
  bool drained_ = false;
  bool poisoned_ = false;
};

}  // namespace notes_desktop_lib::deep_link
