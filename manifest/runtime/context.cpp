/*
 * Checks and completes a context built from manifest values, then answers questions about it.
 * Assembly tests the version before it parses the plugin settings, and returns an error text at
 * the first failure. The policy header and the grant check only read the context they are given.
 */
#include <algorithm>
#include <cctype>

#include "manifest/runtime/context_assembly.h"

namespace notes_desktop_lib::platform {
namespace {

// The cast matters: isalnum is undefined for a negative char other than EOF.
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool is_number(std::string_view s) { return is_digits(s) && (s.size() == 1 || s[0] != '0'); }

// Dot-separated non-empty identifiers; numeric ones in a pre-release take no leading zero.
bool is_identifier_list(std::string_view s, bool numeric_needs_no_leading_zero) {
  if (s.empty()) return false;
  for (;;) {
    auto dot = s.find('.');
    auto part = s.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    if (numeric_needs_no_leading_zero && is_digits(part) && !is_number(part)) return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

bool is_semantic_version(std::string_view text) {
  // The build suffix is cut off first because it may itself contain "-": in "1.0.0+a-b" the dash
  // belongs to the build, not to a pre-release.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    if (!is_identifier_list(text.substr(plus + 1), false)) return false;
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    if (!is_identifier_list(text.substr(dash + 1), true)) return false;
    text = text.substr(0, dash);
  }
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return false;
    if (!is_number(text.substr(0, dot))) return false;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return true;
}

Result<Context, std::string> assemble_context(Context context, std::string_view plugins_json) {
  if (!is_semantic_version(context.version)) {
    return Err(std::string("the manifest version `") + context.version + "` is not a semantic version");
  }
  auto plugins = nlohmann::json::parse(plugins_json, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, malformed text yields a discarded value, which is not an object, so this
  // one test refuses both "{" and "[]".
  if (!plugins.is_object()) return Err(std::string("the manifest's plugin settings are not a JSON object"));
  context.plugins = std::move(plugins);
  return context;
}

std::string csp_header(const Context& context, bool development) {
  std::string header;
  for (const auto& [directive, sources] : development ? context.dev_csp : context.csp) {
    if (!header.empty()) header += "; ";
    header += directive;
    // A directive without sources stands alone, with no trailing space.
    if (!sources.empty()) header += ' ' + sources;
  }
  return header;
}

bool is_granted(const Context& context, std::string_view command, std::string_view label) {
  auto entry = context.grants.find(command);
  if (entry == context.grants.end()) return false;
  return std::find(entry->second.begin(), entry->second.end(), label) != entry->second.end();
}

}  // namespace notes_desktop_lib::platform
