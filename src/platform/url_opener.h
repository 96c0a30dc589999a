#pragma once
// Opens a URL in the user's default handler (the system browser for http and https). GTK-free;
// callable from any thread. Tests replace the opener through the seam below.
#include <functional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "platform/framework_error.h"

namespace notes_desktop_lib::platform {

using UrlOpener = std::function<Result<void, FrameworkError>(const std::string& url)>;

/// Hands `url` to the desktop's default handler on the GTK thread, then calls `done` there with
/// the outcome (handed on, not opened by the browser). Returns at once; with the test seam in
/// place the seam runs and `done` is called before it returns.
void open_url(std::string_view url, std::function<void(Result<void, FrameworkError>)> done);

/// Replaces the opener for this process; an empty function restores the desktop's.
void set_url_opener(UrlOpener opener);

}  // namespace notes_desktop_lib::platform
