#pragma once
// The shared conversions of module errors into the IpcError a command answers with. Pure
// apart from their log lines (target notes_desktop_lib::error); callable from any thread.
#include "error/ipc_error.h"
#include "error/secure_storage_error.h"
#include "error/settings_error.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib::error {

/// Unavailable → secureStorageUnavailable, Denied → secureStorageDenied, Failed → internal
/// (logged as a credential store error), InvalidToken → invalidInput; the message is the
/// error's own text.
IpcError secure_storage_error_to_ipc_error(SecureStorageError error);

/// Logs the error's debug form and answers an internal error; the system error of a failed
/// write stays in the log.
IpcError settings_error_to_ipc_error(SettingsError error);

/// Logs the framework error's debug form and answers {"internal", "internal error"}: the
/// detail never reaches the page.
IpcError framework_error_to_ipc_error(platform::FrameworkError error);

}  // namespace notes_desktop_lib::error
