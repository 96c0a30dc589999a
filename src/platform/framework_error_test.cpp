/*
 * Converts two different framework errors and checks both sides: the answer is the same generic
 * error, while the log holds the detail in a single error line.
 */
#include "platform/framework_error.h"

#include <gtest/gtest.h>

#include "platform/log_recorder.h"

namespace notes_desktop_lib::error {
namespace {

using platform::log::Recorder;

TEST(FrameworkErrorToIpcError, HidesTheDetailFromThePage) {
  for (const char* debug : {"WindowNotFound(\"settings\")", "Gtk(\"could not create window\")"}) {
    // A new recorder per round, so the count of one line covers this conversion alone.
    Recorder log;
    EXPECT_EQ(framework_error_to_ipc_error(platform::FrameworkError{debug}), IpcError::internal("internal error"));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, "notes_desktop_lib::error");
    EXPECT_EQ(lines[0].level, spdlog::level::err);
    EXPECT_EQ(lines[0].message, std::string("shell framework (GTK/WebKitGTK) error: ") + debug);
  }
}

}  // namespace
}  // namespace notes_desktop_lib::error
