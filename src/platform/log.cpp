/*
 * Hands out one logger per target name, all writing to a single distributing sink. Because loggers
 * hold that shared sink rather than its members, a sink added later also reaches loggers created
 * earlier.
 */
#include "platform/log.h"

#include <map>
#include <mutex>
#include <string>

#include <spdlog/sinks/dist_sink.h>

namespace notes_desktop_lib::platform::log {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  // std::less<> lets get search by string_view without building a string first.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: threads may log during exit
  return *r;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& r = registry();
  // Held across search and insertion, so two threads asking for a new target get the same logger.
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(target); it != r.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), r.sinks);
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  r.loggers.emplace(std::string(target), logger);
  return logger;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) { registry().sinks->add_sink(std::move(sink)); }

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().sinks->remove_sink(sink); }

}  // namespace notes_desktop_lib::platform::log
