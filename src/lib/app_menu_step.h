#pragma once
// The run step's menu builder and menu-event handler, and the self-update step of setup.
#include <string>

#include "error/result.h"
#include "platform/context.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib {

/// Builds the application menu (with "Check for Updates…" only when `self_update`) and
/// installs it with on_menu_event as its handler. Main thread, before the windows exist.
Result<void, platform::FrameworkError> build_app_menu(const std::string& product_name, bool self_update);

/// The menu-event handler: routes the chosen item's id. Main thread.
void on_menu_event(const std::string& id);

/// Setup when self-update is on: installs the update component from the context's update
/// settings (its failure fails setup), registers the gate and starts the quiet start-up check.
Result<void, std::string> setup_self_update(const platform::Context& context);

}  // namespace notes_desktop_lib
