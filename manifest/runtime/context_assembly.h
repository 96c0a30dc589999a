#pragma once
// What the generated manifest source calls to finish the application context, and the pieces
// of the asset index that the compile tool and the runtime must agree on.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/context.h"

namespace notes_desktop_lib::platform {

/// Completes a context whose fields the manifest filled: parses `plugins_json` into the plugin
/// settings and checks the version. An error text when the version is not a semantic version
/// or the plugin settings are not a JSON object.
Result<Context, std::string> assemble_context(Context context, std::string_view plugins_json);

/// True when `text` is a semantic version: MAJOR.MINOR.PATCH without leading zeros, then an
/// optional "-" pre-release and an optional "+" build suffix of dot-separated identifiers.
bool is_semantic_version(std::string_view text);

/// The asset index's hash of `path` under `seed` (the compile tool computes the same).
std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path);

}  // namespace notes_desktop_lib::platform
