#pragma once
// The routes a deep link can carry, and the OAuth error redirect, as the page receives them.
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace notes_desktop_lib::deep_link {

/// `<scheme>://note/<id>`: open a note.
struct OpenNote {
  std::string note_id;
  bool operator==(const OpenNote&) const = default;
};

/// `<scheme>://tag/<a>/<b>`: show a (nested) tag, e.g. `projects/garden`.
struct OpenTag {
  std::string tag;
  bool operator==(const OpenTag&) const = default;
};

/// The OAuth/PKCE redirect of the native sign-in; `iss` is forwarded so the page can check
/// the issuer.
struct AuthCallback {
  std::string code;
  std::string state;
  std::optional<std::string> iss;
  bool operator==(const AuthCallback&) const = default;
};

/// A route the app understands. On the wire the member `kind` names the variant and the
/// variant's members stand beside it.
using DeepLink = std::variant<OpenNote, OpenTag, AuthCallback>;

/// An OAuth error redirect: `<scheme>://auth/callback?error=…`.
struct AuthCallbackFailure {
  std::string error;
  std::optional<std::string> error_description;
  std::optional<std::string> state;
  std::optional<std::string> iss;
  bool operator==(const AuthCallbackFailure&) const = default;
};

void to_json(nlohmann::ordered_json& j, const OpenNote& value);
void to_json(nlohmann::ordered_json& j, const OpenTag& value);
void to_json(nlohmann::ordered_json& j, const AuthCallback& value);
/// {"kind", …members}; absent optional members are written as null.
nlohmann::ordered_json deep_link_to_json(const DeepLink& link);
/// {"error", "errorDescription", "state", "iss"}, absent ones as null.
void to_json(nlohmann::ordered_json& j, const AuthCallbackFailure& value);

}  // namespace notes_desktop_lib::deep_link
