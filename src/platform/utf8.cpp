/*
 * Decodes UTF-8 strictly, one character at a time, and builds the checks and the trimming on that
 * one decoder. next_scalar moves the index only on success, so callers can stop at a bad byte and
 * still know where it is.
 */
#include "platform/utf8.h"

namespace notes_desktop_lib::platform {

// The caller must make sure that i is inside the text: the first byte is read without a check.
std::optional<char32_t> next_scalar(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > s.size()) return std::nullopt;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest value that needs each length, indexed by length. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += length;
  return c;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!next_scalar(s, i)) return false;
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    auto c = next_scalar(s, next);
    if (!c || !is_white_space(*c)) break;
    begin = next;
  }
  // From the end: step back over continuation bytes to the start of the last character.
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    auto c = next_scalar(s, next);
    // The decoded character must end exactly at end. In "a \x80" the step back lands on the space,
    // which ends one byte early, so the stray byte stops the trimming.
    if (!c || next != end || !is_white_space(*c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace notes_desktop_lib::platform
