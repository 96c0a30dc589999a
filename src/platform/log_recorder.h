/*
 * Records log lines for as long as a Recorder lives: construction attaches its sink to the shared
 * log, destruction detaches it. Lines logged before or after are not seen, so create it ahead of
 * the code under test.
 */
#pragma once
// A sink that keeps every log line in memory, for tests that check what was (not) logged.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "platform/log.h"

namespace notes_desktop_lib::platform::log {

class Recorder {
 public:
  struct Line {
    std::string target;
    spdlog::level::level_enum level;
    std::string message;
  };

  Recorder() : sink_(std::make_shared<Sink>()) { add_sink(sink_); }
  ~Recorder() { remove_sink(sink_); }
  // A copy would share the sink, and the first of the two to go would detach it for both.
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<Line> lines() const {
    // Returns a copy taken under the lock, so other threads may go on logging while the caller
    // inspects it.
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  /// Every line as "LEVEL [target] message", one per line, for substring checks.
  std::string text() const {
    std::string all;
    for (const auto& l : lines()) {
      all += level_text(l.level) + " [" + l.target + "] " + l.message + "\n";
    }
    return all;
  }

 private:
  static std::string level_text(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::err: return "ERROR";
      case spdlog::level::warn: return "WARN";
      case spdlog::level::info: return "INFO";
      default: return "OTHER";
    }
  }
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // Separate from the mutex base_sink holds around sink_it_, because lines() reads from outside
    // the sink.
    mutable std::mutex lines_mutex;
    std::vector<Line> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The message only views its texts, so they are copied to outlive the call.
      lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace notes_desktop_lib::platform::log
