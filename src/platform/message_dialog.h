#pragma once
// Native message dialogs, GTK-free: an information box with one OK button, or with two
// buttons of which the first accepts. Like the save dialog (platform/dialogs.h) each call
// blocks its non-GTK thread while the dialog runs on the GTK thread; run it on the blocking
// pool. Tests replace the dialog through the seam below.
#include <functional>
#include <optional>
#include <string>

#include "error/result.h"

namespace notes_desktop_lib::platform {

struct MessageDialogRequest {
  std::string title;
  std::string message;
  /// Both set: these two buttons (accept first). Unset: a single "OK".
  std::optional<std::string> accept_label;
  std::optional<std::string> decline_label;
  std::string parent_label;  // the window to attach to, when it exists; empty for none
};

using MessageDialog = std::function<Result<bool, std::string>(const MessageDialogRequest&)>;

/// Shows the dialog and waits: true when the accepting button (or OK) was chosen, false when
/// declined or closed; an error text when it could not be shown (e.g. on the GTK thread).
Result<bool, std::string> show_message_dialog(const MessageDialogRequest& request);

/// Replaces the native message dialog for this process; an empty function restores it.
void set_message_dialog(MessageDialog dialog);

}  // namespace notes_desktop_lib::platform
