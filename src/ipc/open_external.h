#pragma once
// Opening links in the system browser: https anywhere, plain http only for this machine or the
// configured notes server, everything else refused before the desktop sees it.
#include <string_view>

#include "config/settings.h"
#include "error/ipc_error.h"
#include "error/result.h"
#include "platform/url.h"

namespace notes_desktop_lib::ipc {

/// The URL to open, parsed and normalised, or the invalidInput error that refuses it.
/// `server` is the effective notes-server address.
Result<platform::url::Url, error::IpcError> check_external_url(std::string_view url, const platform::url::Url& server);

/// The command body: the effective address, the checks, then the desktop's URL opener, whose
/// outcome answers `reply` (the opener runs on the GTK thread; nothing here waits for it).
void open_external_url(const config::SettingsStore& settings, std::string_view url, error::Reply<void> reply);

}  // namespace notes_desktop_lib::ipc
