/*
 * Checks the text that update_available_message builds: a table pairs raw notes with the block
 * expected between a fixed head and a fixed question, so only the handling of the notes varies.
 * The cases cover trimming, the length limit and bytes that are not valid UTF-8.
 */
#include <string>

#include <gtest/gtest.h>

#include "updates/update_check.h"

namespace notes_desktop_lib::updates {
namespace {

// Appends whole strings, so a character of several bytes is never split.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(UpdateAvailableMessage, NotesBlock) {
  const std::string head = "Orvu 1.5.0 is available. You have 1.4.1.\n\n";
  const std::string tail = "Install it now? Orvu restarts to finish.";
  struct Case {
    const char* name;
    std::string notes;
    std::string block;
  };
  // "é" takes two bytes in UTF-8, so 1201 of them are 2402 bytes; a limit counted in bytes would
  // cut after 600 of them instead of 1200.
  const Case cases[] = {
      {"no notes", "", ""},
      {"only spaces and line breaks leave no block", " \n\t\r\n  ", ""},
      {"trimmed at both ends", "\n  Faster sync.\nNew themes.  \n", "Faster sync.\nNew themes.\n\n"},
      {"exactly 1200 characters are kept whole", repeat("a", 1200), repeat("a", 1200) + "\n\n"},
      {"1300 characters are cut to 1200 and an ellipsis", repeat("b", 1300), repeat("b", 1200) + "…\n\n"},
      {"characters, not bytes, are counted", repeat("é", 1201), repeat("é", 1200) + "…\n\n"},
      {"the limit applies after trimming", "   " + repeat("c", 1200) + "   ", repeat("c", 1200) + "\n\n"},
      // Every character with the Unicode White_Space property outside ASCII.
      {"only Unicode spaces leave no block",
       "\u00A0\u0085\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u2028\u2029"
       "\u202F\u205F\u3000",
       ""},
      {"no-break and ideographic spaces are trimmed at both ends", "\u00A0\u3000 Dark mode.\u2028\u00A0",
       "Dark mode.\n\n"},
      {"white space inside is kept", "A\u00A0B", "A\u00A0B\n\n"},
      {"look-alikes that are not white space stay", "\u200B\uFEFFx\u180E", "\u200B\uFEFFx\u180E\n\n"},
      {"a broken byte ends the trimming", "\xA0 x \xC2", "\xA0 x \xC2\n\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_available_message("Orvu", "1.5.0", "1.4.1", c.notes), head + c.block + tail) << c.name;
}

}  // namespace
}  // namespace notes_desktop_lib::updates
