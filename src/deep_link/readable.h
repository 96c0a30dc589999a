#pragma once
#include <string>

#include "deep_link/deep_link.h"

namespace notes_desktop_lib::deep_link {

/// The link as the log writes it: its route and fields, never the value of an authorisation
/// code. Fields are quoted and escaped, so a link cannot forge a log line.
std::string readable(const DeepLink& link);

}  // namespace notes_desktop_lib::deep_link
