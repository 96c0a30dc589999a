#pragma once
// The rules an API server address must meet, and the normal form in which an accepted one is
// stored and handed out.
#include <string>
#include <string_view>

#include "error/result.h"
#include "platform/url.h"

namespace notes_desktop_lib::config {

/// Why a text is not an acceptable API server address.
struct ApiBaseUrlError {
  enum class Kind { TooLong, Unparseable, UnsupportedScheme, InsecureRemoteHttp, HasCredentials, HasQueryOrFragment };
  Kind kind = Kind::Unparseable;
  platform::url::ParseError cause{};  // Unparseable only
  std::string scheme;                 // UnsupportedScheme only

  /// The text the page shows beside the address field, unchanged.
  std::string display() const;
};

/// The longest address text accepted, in bytes before trimming, as for links opened outside:
/// the address is saved, sent to every window and names the secret-store entry.
inline constexpr std::size_t kMaxApiBaseUrlBytes = 8192;

/// Refuses a text over kMaxApiBaseUrlBytes ("the url is longer than 8 KiB"), then
/// trims `text`, parses it as an absolute URL and checks it: https to any host, plain http
/// only to loopback hosts, no credentials, no query or fragment. Answers the URL in normal
/// form: trailing slashes of the path removed, the root path kept as "/".
Result<platform::url::Url, ApiBaseUrlError> validate_api_base_url(std::string_view text);

}  // namespace notes_desktop_lib::config
