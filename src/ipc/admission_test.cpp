// Admission by the compiled grant table, for each window label, before the dispatcher sees a
// call: what each window may call, and that the dispatcher takes exactly the granted commands.
#include <gtest/gtest.h>

#include "ipc/descriptions.h"
#include "ipc/invoke_handler.h"
#include "platform/context.h"

namespace notes_desktop_lib::ipc {
namespace {

const platform::Context& context() {
  static const platform::Context c = [] {
    auto built = platform::build_context();
    EXPECT_TRUE(built.ok());
    return std::move(built).value();
  }();
  return c;
}

TEST(Admission, EveryGrantRowForBothWindows) {
  struct Row {
    const char* command;
    bool main;
    bool settings;
  };
  const Row rows[] = {
      {"app_info", true, true},
      {"open_external", true, false},
      {"open_settings", true, false},
      {"plugin:event|listen", true, true},
      {"plugin:event|unlisten", true, true},
      {"plugin:window|close", false, true},
      {"plugin:window|internal_toggle_maximize", true, false},
      {"plugin:window|set_focus", true, true},
      {"plugin:window|show", true, true},
      {"plugin:window|start_dragging", true, true},
      {"reset_api_base_url", true, true},
      {"save_export", true, false},
      {"session_token_clear", true, true},
      {"session_token_get", true, true},
      {"session_token_set", true, true},
      {"set_api_base_url", true, true},
      {"set_menu_shortcuts", true, false},
      {"take_pending_deep_links", true, false},
      // Outside the table: refused to every window.
      {"plugin:event|emit", false, false},
      {"plugin:window|minimize", false, false},
      {"plugin:window|is_maximized", false, false},
      {"App_info", false, false},
      {"APP_INFO", false, false},
      {"Session_Token_Get", false, false},
      {"app_info ", false, false},
      {"unknown_command", false, false},
      {"", false, false},
      // Names the bridge passes on whatever their characters or length.
      {"app info", false, false},
      {"app_infö", false, false},
      {"app_info\n", false, false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::is_granted(context(), row.command, "main"), row.main) << row.command << " from main";
    EXPECT_EQ(platform::is_granted(context(), row.command, "settings"), row.settings)
        << row.command << " from settings";
    EXPECT_FALSE(platform::is_granted(context(), row.command, "Main")) << row.command << ": labels match exactly";
    EXPECT_FALSE(platform::is_granted(context(), row.command, "")) << row.command;
  }
}

// The application's part of the grant table names exactly the dispatcher's commands, so an
// admitted application command always finds its task.
TEST(Admission, ApplicationGrantsAreTheCommandList) {
  std::vector<std::string_view> granted;
  for (const auto& [command, labels] : context().grants)
    if (command.rfind("plugin:", 0) != 0) granted.push_back(command);
  auto listed = dispatched_commands();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(granted, listed);
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
