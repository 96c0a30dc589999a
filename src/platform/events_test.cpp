/*
 * Checks the shell-side half of the events: listeners subscribe, an emit calls the matching ones
 * on the test's own thread, and unsubscribing silences them. No GTK loop is needed, so results can
 * be compared right after the emit.
 */
#include "platform/events.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log_recorder.h"

namespace notes_desktop_lib::platform {
namespace {

TEST(ShellListeners, DeliverByNameInOrderPastAThrowingListener) {
  log::Recorder log;
  std::vector<std::string> heard;
  const auto first = listen_any("deep-link://new-url", [&](std::string_view p) { heard.push_back("1:" + std::string(p)); });
  // Sits between two listeners of the same event, so the last one is heard only if the exception
  // is contained.
  const auto thrower = listen_any("deep-link://new-url", [](std::string_view) { throw std::runtime_error("boom"); });
  const auto other = listen_any("something-else", [&](std::string_view p) { heard.push_back("x:" + std::string(p)); });
  const auto last = listen_any("deep-link://new-url", [&](std::string_view p) { heard.push_back("3:" + std::string(p)); });

  emit_to_listeners("deep-link://new-url", R"(["orvu://note/a"])");
  EXPECT_EQ(heard, (std::vector<std::string>{R"(1:["orvu://note/a"])", R"(3:["orvu://note/a"])"}));
  EXPECT_NE(log.text().find("ERROR [notes_desktop_lib] listener of deep-link://new-url failed: boom"),
            std::string::npos)
      << log.text();

  // With the first two gone, "3:[]" alone must arrive.
  heard.clear();
  unlisten(first);
  unlisten(thrower);
  emit_to_listeners("deep-link://new-url", "[]");
  EXPECT_EQ(heard, std::vector<std::string>{"3:[]"});
  unlisten(other);
  unlisten(last);
  // No subscription is left, so this emit must leave the list as it was.
  emit_to_listeners("deep-link://new-url", "[]");
  EXPECT_EQ(heard, std::vector<std::string>{"3:[]"});
}

}  // namespace
}  // namespace notes_desktop_lib::platform
