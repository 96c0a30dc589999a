#pragma once
// One command call from a page, as the bridge hands it to the dispatcher after admission
// by the grant table. GTK-free so the dispatcher and its tests need no display.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace notes_desktop_lib::platform {

/// JSON as it crosses the bridge. Insertion-ordered, so objects keep the member order their
/// writer gave them (the page's bindings and logs rely on it), and the first unknown member of
/// an argument object is the one reported.
using Json = nlohmann::ordered_json;

/// Answers one call exactly once, from any thread. The bridge supplies `send`, which
/// carries the answer to the GTK thread and settles the page's promise: `ok` true resolves
/// with `value`; false rejects with `value` (an IpcError object or a plain JSON string).
class Responder {
 public:
  using Send = std::function<void(bool ok, Json value)>;

  Responder() = default;
  explicit Responder(Send send) : state_(std::make_shared<State>(std::move(send))) {}

  void resolve(Json value) const { settle(true, std::move(value)); }
  void reject(Json error) const { settle(false, std::move(error)); }
  /// True once resolve or reject has been called on any copy.
  bool settled() const { return !state_ || state_->done.load(); }

 private:
  struct State {
    explicit State(Send s) : send(std::move(s)) {}
    // A promise that never settles is the worst failure a bridge can have: a call dropped
    // without an answer is rejected when its last copy goes away.
    ~State() {
      if (!done.exchange(true) && send) send(false, "internal error");
    }
    Send send;
    std::atomic<bool> done{false};
  };

  void settle(bool ok, Json value) const {
    if (state_ && !state_->done.exchange(true) && state_->send) state_->send(ok, std::move(value));
  }

  std::shared_ptr<State> state_;
};

/// A call admitted by the grant table. `window_label` is the label of the web view that sent
/// the message, never anything the page wrote.
struct Invoke {
  std::string command;
  Json args;
  std::string window_label;
  Responder responder;
  /// `save_export`'s archive when the bridge read it straight into bytes (see bridge_message.h).
  std::optional<std::vector<std::uint8_t>> bytes;
};

/// The dispatcher: returns false for a name it does not handle (the bridge then rejects with
/// "Command {} not found"). Runs on the GTK thread and must not block.
using InvokeHandler = std::function<bool(Invoke&)>;

}  // namespace notes_desktop_lib::platform
