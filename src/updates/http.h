#pragma once
// HTTPS requests of the update component (libcurl). Only https is spoken, also after a
// redirect; certificates are checked against the system's store unless a CA file is given
// (tests pass the CA they made).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "error/result.h"

namespace notes_desktop_lib::updates {

struct HttpOptions {
  /// Whole-request limit for the feed; for a download, how long connecting or a stalled
  /// transfer may last (a large package may take longer than this overall).
  std::chrono::seconds timeout{30};
  std::optional<std::string> ca_file;
};

/// GETs the feed document (at most 1 MiB). A non-2xx answer is an error naming the status.
Result<std::string, std::string> fetch_feed(const std::string& url, const HttpOptions& options);

/// GETs a package with "Accept: application/octet-stream", handing each chunk to `sink`
/// (which answers false to abort). A non-2xx answer fails with
/// "Download request failed with status: {}".
Result<void, std::string> download(const std::string& url, const HttpOptions& options,
                                   const std::function<bool(std::span<const std::uint8_t>)>& sink);

}  // namespace notes_desktop_lib::updates
