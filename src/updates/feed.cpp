/*
 * Reads the release feed into a Release, stopping at the first member that is missing or has the
 * wrong type. Required texts are fetched as pointers into the parsed document and copied out
 * before it goes away. Unknown members and package kinds are ignored.
 */
#include "updates/feed.h"

#include <nlohmann/json.hpp>

namespace notes_desktop_lib::updates {

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::AppImage: return "appimage";
    case PackageKind::Deb: return "deb";
    case PackageKind::Rpm: return "rpm";
  }
  // Reached only by a value that is none of the three kinds.
  return "unknown";
}

Result<Release, std::string> parse_feed(std::string_view json_text) {
  // With exceptions turned off, malformed text gives a discarded value, which the next line turns
  // into an error.
  auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Err(std::string("the update feed is not a JSON object"));
  // Gives null both for an absent member and for one that is not text.
  auto text_member = [&](const nlohmann::json& obj, const char* name) -> const std::string* {
    auto it = obj.find(name);
    return it != obj.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  // Absent and null count as success and leave the output untouched; only another type, such as a
  // number, fails.
  auto optional_text = [&](const char* name, std::optional<std::string>& out) -> bool {
    auto it = doc.find(name);
    if (it == doc.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };

  Release release;
  const auto* version = text_member(doc, "version");
  if (!version) return Err(std::string("the update feed has no \"version\" text"));
  auto parsed = parse_semver(*version);
  if (!parsed) return Err("the update feed's version is " + parsed.error());
  release.version = *version;
  release.parsed_version = std::move(*parsed);

  std::optional<std::string> notes;
  if (!optional_text("notes", notes)) return Err(std::string("the update feed's \"notes\" is not text"));
  // Absent notes and empty notes become the same here, while pub_date keeps the difference.
  release.notes = notes.value_or("");
  if (!optional_text("pub_date", release.pub_date))
    return Err(std::string("the update feed's \"pub_date\" is not text"));

  auto packages = doc.find("packages");
  if (packages == doc.end() || !packages->is_object())
    return Err(std::string("the update feed has no \"packages\" object"));
  for (auto kind : {PackageKind::AppImage, PackageKind::Deb, PackageKind::Rpm}) {
    auto name = std::string(package_kind_name(kind));
    auto it = packages->find(name);
    // A release may lack some kinds or even all of them: an empty "packages" object is accepted.
    if (it == packages->end() || it->is_null()) continue;
    const std::string* url = it->is_object() ? text_member(*it, "url") : nullptr;
    const std::string* signature = it->is_object() ? text_member(*it, "signature") : nullptr;
    // A package given as plain text leaves both pointers null and ends here, so one malformed
    // package refuses the whole feed.
    if (!url || !signature)
      return Err("the update feed's \"" + name + "\" package needs \"url\" and \"signature\" texts");
    release.packages[kind] = Package{*url, *signature};
  }
  return release;
}

}  // namespace notes_desktop_lib::updates
