// Fuzz target: any text handed to the deep-link parser. Besides not crashing (under ASan and
// UBSan), every accepted link must satisfy the rules its route promises, read as characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deep_link/parse.h"
#include "platform/utf8.h"

namespace {

using namespace notes_desktop_lib::deep_link;

void require(bool condition) {
  if (!condition) std::abort();
}

// A query value as the router keeps it: 1 to 256 bytes, each from "!" to "~".
bool query_value(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return !s.empty() && s.size() <= 256;
}

bool c0_or_c1(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Well-formed UTF-8 with no control character; its number of characters.
std::optional<std::size_t> clean_characters(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    auto c = notes_desktop_lib::platform::next_scalar(s, i);
    if (!c || c0_or_c1(*c)) return std::nullopt;
  }
  return count;
}

bool note_id(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool error_code(const std::string& s) {
  if (!query_value(s)) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

namespace orvu_fuzz {

int deep_link(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> schemes = {"orvu", "orvu-dev"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Parsed parsed = parse_deep_link(text, schemes);
  if (const auto* link = std::get_if<DeepLink>(&parsed)) {
    (void)deep_link_to_json(*link).dump();
    if (const auto* note = std::get_if<OpenNote>(link)) {
      require(note_id(note->note_id));
    } else if (const auto* tag = std::get_if<OpenTag>(link)) {
      // Segments joined with "/": a segment may itself decode to "a/" (orvu://tag/a%2F).
      require(!tag->tag.empty() && tag->tag.size() <= 256 && tag->tag.find('#') == std::string::npos);
      require(clean_characters(tag->tag).has_value());
    } else {
      const auto& auth = std::get<AuthCallback>(*link);
      require(query_value(auth.code) && query_value(auth.state) && (!auth.iss || query_value(*auth.iss)));
    }
  } else if (const auto* failure = std::get_if<AuthCallbackFailure>(&parsed)) {
    (void)nlohmann::ordered_json(*failure).dump();
    require(error_code(failure->error));
    require(!failure->state || query_value(*failure->state));
    require(!failure->iss || query_value(*failure->iss));
    if (failure->error_description) {
      auto characters = clean_characters(*failure->error_description);
      require(characters && *characters <= 256);
    }
  } else {
    (void)std::get<DeepLinkError>(parsed).message();
  }
  return 0;
}

}  // namespace orvu_fuzz
