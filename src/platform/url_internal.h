#pragma once
// Pieces shared by the URL parser's files; not for use outside them.
#include <string>
#include <string_view>

#include "platform/url.h"

namespace notes_desktop_lib::platform::url::detail {

/// The byte sets that are percent-encoded in each component.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char c, EncodeSet set);

/// Appends `bytes` to `out`, percent-encoding every byte of `set` ("%XX", upper-case hex).
void percent_encode(std::string_view bytes, EncodeSet set, std::string& out);

/// Parses a host; `special` selects domain rules, otherwise the opaque-host rules.
Result<Host, ParseError> parse_host(std::string_view input, bool special);

}  // namespace notes_desktop_lib::platform::url::detail
