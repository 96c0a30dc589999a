/*
 * Turns parsed deep links and sign-in failures into the JSON the page receives. Each type has a
 * to_json overload that the JSON library finds through the type's namespace, so they must stay in
 * this one. Members appear in the order they are assigned, because ordered_json keeps insertion
 * order.
 */
#include "deep_link/deep_link.h"

namespace notes_desktop_lib::deep_link {
namespace {

// Both branches are wrapped because the conditional operator needs one common type.
nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const OpenNote& value) {
  j = nlohmann::ordered_json::object();
  j["kind"] = "openNote";
  j["noteId"] = value.note_id;
}

void to_json(nlohmann::ordered_json& j, const OpenTag& value) {
  j = nlohmann::ordered_json::object();
  j["kind"] = "openTag";
  j["tag"] = value.tag;
}

void to_json(nlohmann::ordered_json& j, const AuthCallback& value) {
  j = nlohmann::ordered_json::object();
  j["kind"] = "authCallback";
  j["code"] = value.code;
  j["state"] = value.state;
  j["iss"] = optional_text(value.iss);
}

nlohmann::ordered_json deep_link_to_json(const DeepLink& link) {
  // Visiting picks the overload for the route held, which also writes its kind.
  return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, link);
}

void to_json(nlohmann::ordered_json& j, const AuthCallbackFailure& value) {
  j = nlohmann::ordered_json::object();
  j["error"] = value.error;
  j["errorDescription"] = optional_text(value.error_description);
  j["state"] = optional_text(value.state);
  j["iss"] = optional_text(value.iss);
}

}  // namespace notes_desktop_lib::deep_link
