#pragma once
// Decisions of the run and setup steps that read only the manifest's plugin settings.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace notes_desktop_lib {

/// True in a development (debug) build, which never updates itself.
#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;
#endif

/// Self-update is on only in a release build whose plugin settings hold "updater" with a
/// "pubkey" that is a string of at least one character.
bool update_enabled(const nlohmann::json& plugins, bool debug_build = kDebugBuild);

/// The deep-link schemes of "deep-link"."desktop": one object or an array of objects, each
/// contributing the string elements of its "schemes" array, in order. Anything else is skipped.
std::vector<std::string> deep_link_schemes(const nlohmann::json& plugins);

}  // namespace notes_desktop_lib
