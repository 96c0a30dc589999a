#pragma once
// The task of each command: it reads the call's arguments by the keys of the command's
// description, runs the command's body and answers the call once. The command list in
// descriptions.cpp names these; the dispatcher starts them on the async runtime.
#include "ipc/descriptions.h"
#include "platform/invoke.h"

namespace notes_desktop_lib::ipc {

void task_app_info(const CommandDescription& command, platform::Invoke& call);
void task_set_api_base_url(const CommandDescription& command, platform::Invoke& call);
void task_reset_api_base_url(const CommandDescription& command, platform::Invoke& call);
void task_session_token_get(const CommandDescription& command, platform::Invoke& call);
void task_session_token_set(const CommandDescription& command, platform::Invoke& call);
void task_session_token_clear(const CommandDescription& command, platform::Invoke& call);
void task_take_pending_deep_links(const CommandDescription& command, platform::Invoke& call);
void task_open_settings(const CommandDescription& command, platform::Invoke& call);
void task_open_external(const CommandDescription& command, platform::Invoke& call);
void task_save_export(const CommandDescription& command, platform::Invoke& call);
void task_set_menu_shortcuts(const CommandDescription& command, platform::Invoke& call);

}  // namespace notes_desktop_lib::ipc
