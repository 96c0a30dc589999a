// The values the argument readers accept, in each of their written forms.
#include "ipc/args.h"

#include <gtest/gtest.h>

namespace notes_desktop_lib::ipc::args {
namespace {

using platform::Json;
using shortcuts::MenuKey;
using shortcuts::MenuKeyCombo;
using shortcuts::MenuShortcuts;

// Compares the whole structure, so a combo that lands in the wrong item fails as well as one that
// is misread.
TEST(ReadMenuShortcuts, AcceptedForms) {
  // The values follow member order, so the one that is set is `primary`; `ctrl` is false.
  const MenuKeyCombo ctrl_f{true, false, false, false, MenuKey::KeyF};
  struct Case {
    const char* name;
    const char* json;
    MenuShortcuts expected;
  };
  const Case cases[] = {
      {"one null item means no shortcuts at all", R"({"newNote":null})", {}},
      {"empty map", R"({})", {}},
      {"combo as an object", R"({"find":{"primary":true,"ctrl":false,"alt":false,"shift":false,"key":"KeyF"}})",
       {{}, ctrl_f, {}, {}, {}}},
      {"combo as an array in member order", R"({"find":[true,false,false,false,"KeyF"]})", {{}, ctrl_f, {}, {}, {}}},
      {"key as a map with a null value", R"({"find":[true,false,false,false,{"KeyF":null}]})", {{}, ctrl_f, {}, {}, {}}},
      {"the whole map as an array", R"([null,[true,false,false,false,"KeyF"],null,null,null])", {{}, ctrl_f, {}, {}, {}}},
      {"members in any order",
       R"({"exportNotes":{"key":"Digit9","shift":true,"alt":true,"ctrl":false,"primary":false}})",
       {{}, {}, {}, {}, MenuKeyCombo{false, false, true, true, MenuKey::Digit9}}},
  };
  for (const auto& c : cases) {
    auto read = read_menu_shortcuts(Json::parse(c.json));
    // The streamed text is evaluated only when the check fails, which matters because error()
    // asserts that the result holds an error.
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    EXPECT_EQ(read.value(), c.expected) << c.name;
  }
}

// The cases stop at successive checks: the JSON type, the number of members, the member's value,
// and finally the name lookup.
TEST(ReadMenuKey, RefusedForms) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  // A null message marks the case whose text lists every key name; only its beginning is compared,
  // so keys added at the end of the list do not break it.
  const Case cases[] = {
      {"a number", "7", "invalid type: integer `7`, expected string or map"},
      {"a map with two keys", R"({"KeyA":null,"KeyB":null})", "invalid value: map, expected map with a single key"},
      {"a map whose value is not null", R"({"KeyA":1})", "invalid type: integer `1`, expected unit variant"},
      {"unknown name in the map form", R"({"Space":null})", nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_menu_key(Json::parse(c.json));
    ASSERT_FALSE(read.ok()) << c.name;
    if (c.message)
      EXPECT_EQ(read.error(), c.message) << c.name;
    else
      EXPECT_EQ(read.error().rfind("unknown variant `Space`, expected one of `KeyA`, `KeyB`", 0), 0u) << read.error();
  }
}

// Covers both limits of a byte, 0 and 255, and the empty array, which is a valid value and not a
// missing one.
TEST(ReadBytes, TheWholeRange) {
  Json all = Json::array();
  for (int i = 0; i <= 255; ++i) all.push_back(i);
  auto read = read_bytes(all);
  ASSERT_TRUE(read.ok());
  // Must stop the test on failure, because front() and back() need a non-empty vector.
  ASSERT_EQ(read->size(), 256u);
  EXPECT_EQ(read->front(), 0);
  EXPECT_EQ(read->back(), 255);
  EXPECT_TRUE(read_bytes(Json::array()).ok());
}

// The first five values would form a valid combo, so this shows that a surplus value is refused
// and not ignored.
TEST(ReadMenuKeyCombo, TooLongArray) {
  auto read = read_menu_key_combo(Json::parse(R"([true,false,false,false,"KeyA",true])"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "invalid length 6, expected fewer elements in array");
}

}  // namespace
}  // namespace notes_desktop_lib::ipc::args
