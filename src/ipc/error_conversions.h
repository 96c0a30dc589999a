#pragma once
// The shared conversions of module errors into the IpcError a command answers with, and its
// wire form, where the commands meet the log and the JSON bridge. Pure apart from their log
// lines (target notes_desktop_lib::error); callable from any thread. The framework errors'
// conversion is the platform layer's (platform/framework_error.h).
#include <nlohmann/json.hpp>

#include "error/ipc_error.h"
#include "error/secure_storage_error.h"
#include "error/settings_error.h"

namespace notes_desktop_lib::error {

/// Unavailable → secureStorageUnavailable, Denied → secureStorageDenied, Failed → internal
/// (logged as a credential store error), InvalidToken → invalidInput; the message is the
/// error's own text.
IpcError secure_storage_error_to_ipc_error(SecureStorageError error);

/// Logs the error's debug form and answers an internal error; the system error of a failed
/// write stays in the log.
IpcError settings_error_to_ipc_error(SettingsError error);

/// {"kind", "message"}, in this order: what the page's promise is rejected with.
nlohmann::ordered_json ipc_error_to_json(const IpcError& error);

}  // namespace notes_desktop_lib::error
