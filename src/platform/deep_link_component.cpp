// The deep-link component.
#include "platform/deep_link_component.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/events.h"
#include "platform/url.h"

namespace notes_desktop_lib::platform {
namespace {

// Process-wide record of the component, written when its init runs and read by the functions
// below; the mutex guards both other members.
struct Installed {
  std::mutex mutex;
  bool present = false;
  std::vector<std::string> schemes;
};

Installed& installed() {
  static Installed state;
  return state;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_registered(std::string_view scheme, std::span<const std::string> schemes) {
  for (const auto& s : schemes) {
    if (equals_ignoring_ascii_case(scheme, s)) return true;
  }
  return false;
}

}  // namespace

Component deep_link_component(std::vector<std::string> schemes) {
  Component component;
  component.name = "deep-link";
  // The schemes take effect when init runs, not when the component is made. Until then none are
  // registered, and a second init replaces the list.
  component.init = [schemes = std::move(schemes)]() -> Result<void, FrameworkError> {
    auto& state = installed();
    std::lock_guard lock(state.mutex);
    state.schemes = schemes;
    state.present = true;
    return Ok{};
  };
  return component;
}

bool deep_link_component_present() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  return state.present;
}

// Returns a copy made under the lock, so callers can use it without holding the mutex.
std::vector<std::string> registered_deep_link_schemes() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  return state.schemes;
}

std::optional<std::string> deep_link_of_arguments(const std::vector<std::string>& argv,
                                                  std::span<const std::string> schemes) {
  // Only the program name plus exactly one argument counts; a link accompanied by anything else is
  // ignored.
  if (argv.size() != 2) return std::nullopt;
  auto url = url::parse(argv[1]);
  if (!url || !is_registered(url->scheme, schemes)) return std::nullopt;
  return url->href();
}

// Wider than deep_link_of_arguments: an argument the parser refuses still counts if its text up to
// the first colon spells a registered scheme. With orvu registered, " OR\tVU:" drops the blank and
// the tab and matches.
bool is_deep_link_argument(std::string_view argument, std::span<const std::string> schemes) {
  if (auto url = url::parse(argument); url && is_registered(url->scheme, schemes)) return true;
  // As the parser reads it: surrounding controls and spaces, tabs and line breaks do not count.
  std::string scheme;
  bool started = false;
  for (char c : argument) {
    if (c == ':') return is_registered(scheme, schemes);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // Blanks are skipped only before the scheme starts; a later one stays and prevents a match.
    if (!started && static_cast<unsigned char>(c) <= 0x20) continue;
    started = true;
    scheme += c;
  }
  return false;
}

std::vector<std::string> launch_deep_links() {
  auto link = deep_link_of_arguments(command_line(), registered_deep_link_schemes());
  if (!link) return {};
  return {*link};
}

bool handle_deep_link_arguments(const std::vector<std::string>& argv) {
  if (!deep_link_component_present()) return false;
  auto link = deep_link_of_arguments(argv, registered_deep_link_schemes());
  if (!link) return false;
  // Invalid UTF-8 is replaced in the output, where the default handler would throw.
  emit_to_listeners(kDeepLinkNewUrlEvent,
                    nlohmann::json::array({*link}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return true;
}

}  // namespace notes_desktop_lib::platform
