/*
 * Reads two startup decisions out of the plugin settings JSON. Both functions check the type at
 * every level before looking inside, so a missing or misshapen entry gives false or an empty list,
 * not an exception.
 */
#include "lib/startup_rules.h"

namespace notes_desktop_lib {

bool update_enabled(const nlohmann::json& plugins, bool debug_build) {
  if (debug_build || !plugins.is_object()) return false;
  auto updater = plugins.find("updater");
  if (updater == plugins.end() || !updater->is_object()) return false;
  auto pubkey = updater->find("pubkey");
  // The string test has to come before get_ref, which throws on another type.
  return pubkey != updater->end() && pubkey->is_string() && !pubkey->get_ref<const std::string&>().empty();
}

std::vector<std::string> deep_link_schemes(const nlohmann::json& plugins) {
  std::vector<std::string> schemes;
  if (!plugins.is_object()) return schemes;
  auto deep_link = plugins.find("deep-link");
  if (deep_link == plugins.end() || !deep_link->is_object()) return schemes;
  auto desktop = deep_link->find("desktop");
  if (desktop == deep_link->end()) return schemes;
  // Appends to the shared result, so a misshapen entry adds nothing and schemes already collected
  // stay.
  auto take = [&](const nlohmann::json& entry) {
    if (!entry.is_object()) return;
    auto list = entry.find("schemes");
    if (list == entry.end() || !list->is_array()) return;
    for (const auto& scheme : *list) {
      if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
    }
  };
  if (desktop->is_array()) {
    for (const auto& entry : *desktop) take(entry);
  } else {
    take(*desktop);
  }
  return schemes;
}

}  // namespace notes_desktop_lib
