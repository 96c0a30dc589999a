#pragma once
// The deep-link component: it knows the URL schemes the application registers with the
// desktop, reads the link a process was started with, and reports links handed to the running
// process (by a second launch) through the shell-side event "deep-link://new-url", whose
// payload is a JSON array of URL texts. GTK-free.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace notes_desktop_lib::platform {

/// The event through which the component reports links opened while the application runs.
inline constexpr std::string_view kDeepLinkNewUrlEvent = "deep-link://new-url";

/// The component for the application's registered `schemes`.
Component deep_link_component(std::vector<std::string> schemes);

/// Whether the component has been installed (its start-up has run). Any thread.
bool deep_link_component_present();

/// The registered schemes; none without the component. Any thread.
std::vector<std::string> registered_deep_link_schemes();

/// The link a command line (program name first) carries: exactly one argument after the
/// program name that parses as a URL of one of `schemes`, in its serialised form.
std::optional<std::string> deep_link_of_arguments(const std::vector<std::string>& argv,
                                                  std::span<const std::string> schemes);

/// True when `argument` is a link of one of `schemes`, also one the URL parser refuses: judged
/// by what stands before its first ":".
bool is_deep_link_argument(std::string_view argument, std::span<const std::string> schemes);

/// The URLs the process was started with: the link of its own command line, if any.
std::vector<std::string> launch_deep_links();

/// Hands a second launch's command line to the component: its link, if any, is reported
/// through "deep-link://new-url" on the calling thread. True when a link was reported.
bool handle_deep_link_arguments(const std::vector<std::string>& argv);

}  // namespace notes_desktop_lib::platform
