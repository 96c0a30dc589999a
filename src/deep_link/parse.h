#pragma once
// Parsing deep links into routes. Pure: no GTK, no state.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deep_link/deep_link.h"
#include "error/result.h"

namespace notes_desktop_lib::deep_link {

/// Why a link was rejected.
struct DeepLinkError {
  enum class Kind { UnregisteredScheme, UnknownRoute, InvalidParameter };
  Kind kind = Kind::UnknownRoute;
  std::string detail;  // the scheme, or the parameter name

  static DeepLinkError unregistered_scheme(std::string scheme) { return {Kind::UnregisteredScheme, std::move(scheme)}; }
  static DeepLinkError unknown_route() { return {Kind::UnknownRoute, {}}; }
  static DeepLinkError invalid(std::string parameter) { return {Kind::InvalidParameter, std::move(parameter)}; }

  std::string message() const;
  bool operator==(const DeepLinkError&) const = default;
};

/// The parts of a URL that routing reads, as the WHATWG URL parser leaves them for a
/// scheme other than the web ones (http, https, ...): the scheme in lower case, the host as written (absent for a URL
/// without one), the serialised path and the query without its "?".
struct UrlParts {
  std::string scheme;
  std::optional<std::string> host;
  std::string path;
  std::optional<std::string> query;
};

/// Splits the text into its parts by the WHATWG URL parser; nothing when it is not a URL.
std::optional<UrlParts> split_url(std::string_view text);

/// The scheme is one of `schemes` (ASCII case-insensitively).
bool is_registered_scheme(std::string_view scheme, std::span<const std::string> schemes);

/// The path split on "/", empty segments skipped, each percent-decoded; nothing when a
/// segment is not UTF-8 or decodes to more than 256 bytes.
std::optional<std::vector<std::string>> path_segments(std::string_view path);

/// The value of the first pair called `name` of an application/x-www-form-urlencoded query,
/// accepted only when it is 1 to 256 bytes, each 0x21 to 0x7E.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

/// Routes one URL.
Result<DeepLink, DeepLinkError> route(const UrlParts& url, std::span<const std::string> schemes);

/// A rejected sign-in redirect that carries an OAuth error; nothing when the URL is not one.
std::optional<AuthCallbackFailure> auth_callback_failure(const UrlParts& url, std::span<const std::string> schemes);

/// What became of one link text.
using Parsed = std::variant<DeepLink, AuthCallbackFailure, DeepLinkError>;

/// Splits, routes and (for a rejected link) tries the sign-in error answer. A text that is not
/// a URL at all counts as an unknown route.
Parsed parse_deep_link(std::string_view text, std::span<const std::string> schemes);

}  // namespace notes_desktop_lib::deep_link
