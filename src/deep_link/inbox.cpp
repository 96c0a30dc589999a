/*
 * Queues or emits links. The drained_ check and the emit call share one hold of mutex_, so no
 * drain falls between them; emit must therefore not call back into the inbox, as std::mutex is not
 * recursive.
 */
#include "deep_link/inbox.h"

#include "platform/log.h"

namespace notes_desktop_lib::deep_link {

DeepLinkInbox::Delivery DeepLinkInbox::accept(DeepLink link, const std::function<void(const DeepLink&)>& emit) {
  std::lock_guard lock(mutex_);
  if (poisoned_) {
    platform::log::get("notes_desktop_lib::deep_link")->error("deep link inbox lock poisoned; dropping link");
    return Delivery::Dropped;
  }
  if (!drained_) {
    pending_.push_back(std::move(link));
    return Delivery::Queued;
  }
  try {
    emit(link);
  } catch (...) {
    // Stays set for good, so every later link is dropped.
    poisoned_ = true;
    throw;
  }
  return Delivery::Emitted;
}

std::vector<DeepLink> DeepLinkInbox::take_pending() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return {};
  drained_ = true;
  std::vector<DeepLink> taken;
  taken.swap(pending_);
  return taken;
}

bool DeepLinkInbox::drained() const {
  std::lock_guard lock(mutex_);
  return drained_;
}

}  // namespace notes_desktop_lib::deep_link
