#pragma once
// The shell's leveled log. Every module logs through the logger named by its module path
// (e.g. "notes_desktop_lib::config"); all loggers share one set of sinks, installed by the
// logging component at start-up (standard output and the size-limited log file).
#include <memory>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace notes_desktop_lib::platform::log {

/// The logger for `target`, created on first use. Level Info: debug and trace are dropped.
std::shared_ptr<spdlog::logger> get(std::string_view target);

/// Adds a sink to every logger, present and future (the logging component; tests add one
/// that records lines). Thread-safe.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);

/// Removes a sink added before (tests).
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace notes_desktop_lib::platform::log
