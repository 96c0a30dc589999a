#pragma once
// Strict UTF-8 reading shared by the modules that check text from outside (deep links,
// export file names, update notes): overlong forms, surrogates and values past U+10FFFF are malformed.
#include <optional>
#include <string_view>

namespace notes_desktop_lib::platform {

/// Decodes one scalar value at `i` and advances past it; nullopt (and `i` unchanged) when
/// the bytes there are not well-formed UTF-8.
std::optional<char32_t> next_scalar(std::string_view s, std::size_t& i);

/// True when the whole text is well-formed UTF-8.
bool is_utf8(std::string_view s);

/// True for the characters with the Unicode White_Space property (ASCII white space, U+0085,
/// the no-break and typographic spaces, the line and paragraph separators, ...).
bool is_white_space(char32_t c);

/// The text without white space (as above) at both ends. Trimming stops at a byte that is not
/// well-formed UTF-8, which is kept.
std::string_view trim_white_space(std::string_view s);

}  // namespace notes_desktop_lib::platform
