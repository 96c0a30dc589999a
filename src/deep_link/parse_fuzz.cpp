// libFuzzer target: any text handed to the deep-link parser. Besides not crashing (under ASan
// and UBSan), every accepted link must satisfy the rules its route promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deep_link/parse.h"

namespace {

using namespace notes_desktop_lib::deep_link;

void require(bool condition) {
  if (!condition) std::abort();
}

bool printable(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return !s.empty() && s.size() <= 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> schemes = {"orvu", "orvu-dev"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Parsed parsed = parse_deep_link(text, schemes);
  if (const auto* link = std::get_if<DeepLink>(&parsed)) {
    (void)deep_link_to_json(*link).dump();
    if (const auto* note = std::get_if<OpenNote>(link)) {
      require(!note->note_id.empty() && note->note_id.size() <= 64);
    } else if (const auto* tag = std::get_if<OpenTag>(link)) {
      require(!tag->tag.empty() && tag->tag.size() <= 256 && tag->tag.find('#') == std::string::npos);
      require(tag->tag.front() != '/' && tag->tag.back() != '/');
    } else {
      const auto& auth = std::get<AuthCallback>(*link);
      require(printable(auth.code) && printable(auth.state) && (!auth.iss || printable(*auth.iss)));
    }
  } else if (const auto* failure = std::get_if<AuthCallbackFailure>(&parsed)) {
    (void)nlohmann::ordered_json(*failure).dump();
    require(printable(failure->error));
    if (failure->error_description) {
      for (unsigned char c : *failure->error_description) require(c >= 0x20 && c != 0x7F);
    }
  } else {
    (void)std::get<DeepLinkError>(parsed).message();
  }
  return 0;
}
