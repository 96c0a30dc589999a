// The window-state file: round trip, the stored form, and the texts that make it unreadable.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/window_state.h"

namespace notes_desktop_lib::platform::window_state {
namespace {

namespace fs = std::filesystem;

// Gives a test its own folder and removes it with everything inside when the test leaves scope,
// including an early return from a failed ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
    // string.
    std::string pattern = (fs::temp_directory_path() / "orvu-window-state-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  // remove_all deletes symbolic links as links, so a test's link to /dev/zero goes without its
  // target being touched.
  ~TempDir() { fs::remove_all(path); }
};

// A record as the file stores it, with one field replaced or removed by the caller.
std::string record(std::string_view replace_from = "", std::string_view replace_to = "") {
  std::string r = R"({"width": 1200, "height": 780, "x": -8, "y": 40, "prev_x": 100, "prev_y": 90,
                      "maximized": false, "visible": true, "decorated": true, "fullscreen": false})";
  // Only the first match is replaced, and the searched text must occur exactly as stored: with no
  // match, find gives npos and replace throws. The opening quote in "x" keeps the search from
  // matching inside "prev_x".
  if (!replace_from.empty()) r.replace(r.find(replace_from), replace_from.size(), replace_to);
  return r;
}

TEST(WindowStateFile, RoundTripsThroughTheFolder) {
  TempDir dir;
  // The second record holds the limits of the number types: 4294967295 is the largest 32-bit
  // unsigned value, and the two positions are the ends of the signed range. The lowest is written
  // as a subtraction because 2147483648 does not fit an int before the minus applies.
  const WindowStates states = {
      {"main", {1200, 780, -1920, 24, 10, 20, true, false, true, false}},
      {"settings", {4294967295u, 1, 2147483647, -2147483647 - 1, 0, 0, false, true, false, true}},
  };
  // Neither "new" nor "folder" exists yet, so write has to create both levels.
  ASSERT_TRUE(write(dir.path / "new" / "folder", states).ok());
  auto back = read(dir.path / "new" / "folder");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, states);
  // A successful write must leave no temporary file behind.
  EXPECT_FALSE(fs::exists(dir.path / "new" / "folder" / ".window-state.json.tmp"));
}

TEST(WindowStateFile, StoredFormIsIndentedByTwoBlanksInRecordOrder) {
  // The comparison is exact, so a changed field order, indent or added final newline fails here.
  EXPECT_EQ(serialize({{"main", {1200, 780, 5, -6, 7, 8, false, true, true, false}}}),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1200,\n"
            "    \"height\": 780,\n"
            "    \"x\": 5,\n"
            "    \"y\": -6,\n"
            "    \"prev_x\": 7,\n"
            "    \"prev_y\": 8,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

TEST(WindowStateFile, MissingFileIsNoSavedState) {
  TempDir dir;
  // The folder exists but holds no file, which must give an empty map and not an error.
  auto states = read(dir.path);
  ASSERT_TRUE(states.ok());
  EXPECT_TRUE(states->empty());
}

TEST(WindowStateFile, RefusesTextsThatAreNotACompleteRecordSet) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The range cases sit just outside the limits: 4294967296 is one more than a u32 holds,
  // 2147483648 one more than an i32. The truncated text keeps 40 characters of the record, which
  // end right after the x member and its comma.
  const Case cases[] = {
      {"missing field", "{\"main\": " + record("\"prev_y\": 90,", "") + "}"},
      {"repeated field", "{\"main\": " + record("\"x\": -8", "\"x\": -8, \"x\": 3") + "}"},
      {"repeated field, same value", "{\"main\": " + record("\"visible\": true", "\"visible\": true, \"visible\": true") + "}"},
      {"negative width", "{\"main\": " + record("1200", "-1") + "}"},
      {"width past u32", "{\"main\": " + record("1200", "4294967296") + "}"},
      {"x past i32", "{\"main\": " + record("-8", "2147483648") + "}"},
      {"fractional height", "{\"main\": " + record("780", "780.5") + "}"},
      {"number for a flag", "{\"main\": " + record("\"maximized\": false", "\"maximized\": 0") + "}"},
      {"null field", "{\"main\": " + record("\"y\": 40", "\"y\": null") + "}"},
      {"record not an object", R"({"main": [1200, 780]})"},
      {"top level array", "[" + record() + "]"},
      {"trailing text", "{\"main\": " + record() + "} x"},
      {"empty text", ""},
      {"truncated", "{\"main\": " + record().substr(0, 40)},
      {"one bad record spoils the file", "{\"main\": " + record() + ", \"settings\": {}}"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse(c.text).ok()) << c.name;
  }
}

TEST(WindowStateFile, AcceptsUnknownFieldsAndKeepsTheLastOfARepeatedLabel) {
  // The first record carries an extra member with an array value, the second repeats the label
  // with width 640. One entry must remain, with the second record's width.
  auto states = parse("{\"main\": " + record("\"fullscreen\": false", "\"fullscreen\": false, \"zoom\": [1]") +
                      ", \"main\": " + record("1200", "640") + "}");
  ASSERT_TRUE(states.ok()) << states.error();
  ASSERT_EQ(states->size(), 1u);
  EXPECT_EQ(states->at("main").width, 640u);
  EXPECT_EQ(states->at("main").x, -8);
}

// Found by the fuzz target: a number too large for a double made the parser throw past the
// reader, which ended start-up.
TEST(WindowStateFile, ANumberBeyondADoubleIsAnErrorNotACrash) {
  // The last number hides its size behind leading zeros: its exponent is 555, far above the
  // roughly 308 a double can reach.
  for (const char* number : {"1e999", "-1e400", "12055555555555555555555555e0000000000000000000000000000555"}) {
    auto states = parse(std::string(R"({"main": )") + record("1200", number) + "}");
    ASSERT_FALSE(states.ok()) << number;
    // Checking for the overflow text shows that the number itself was refused, not merely that
    // 1e999 is no valid width.
    EXPECT_NE(states.error().find("number overflow"), std::string::npos) << states.error();
  }
}

TEST(WindowStateFile, UnreadableFileIsAnErrorNotAnEmptyState) {
  TempDir dir;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before read opens it. The record lacks "x".
  std::ofstream(dir.path / ".window-state.json") << "{\"main\": " << record("\"x\": -8,", "") << "}";
  EXPECT_FALSE(read(dir.path).ok());
}

// A link to a FIFO or to /dev/zero, or an oversized file, is an unreadable file at once; the
// file written at exit replaces the link and a link planted at the temporary name.
TEST(WindowStateFile, StrangeFilesAreUnreadableAndNeverWrittenThrough) {
  TempDir dir;
  const fs::path file = dir.path / ".window-state.json";
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a read
  // that did not guard against this would hang the test.
  ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  // One byte over the limit is the smallest size that must be refused.
  std::ofstream(dir.path / "big", std::ios::binary) << std::string(kMaxFileBytes + 1, ' ');
  struct Case {
    const char* name;
    fs::path target;
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO", dir.path / "fifo", "not a regular file"},
      {"/dev/zero", "/dev/zero", "not a regular file"},
      {"over 64 KiB", dir.path / "big", "larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    // This removes the link of the previous round, not its target, and does nothing in the first
    // round. Without it create_symlink would fail on the existing name.
    fs::remove(file);
    fs::create_symlink(c.target, file);
    auto states = read(dir.path);
    ASSERT_FALSE(states.ok()) << c.name;
    // The message names the link's own path, not the target it leads to.
    EXPECT_EQ(states.error(), "could not read " + file.string() + ": " + c.reason) << c.name;
  }
  std::ofstream(dir.path / "victim") << "keep";
  // The link to "big" from the last round is still at the final name, so the write below meets a
  // link at both names.
  fs::create_symlink(dir.path / "victim", dir.path / ".window-state.json.tmp");
  const WindowStates states = {{"main", {800, 600, 0, 0, 0, 0, false, true, true, false}}};
  ASSERT_TRUE(write(dir.path, states).ok());
  // symlink_status does not follow links, so a link to a regular file would not pass.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(read(dir.path).value(), states);
  std::ifstream victim(dir.path / "victim");
  // Writing through the planted link would have replaced this text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
}

TEST(WindowStateCapture, KeepsEverythingButVisibility) {
  // The two states differ in each field, so every value in a result shows which state it came
  // from.
  const WindowState saved{800, 600, 1, 2, 3, 4, false, false, true, false};
  const WindowState now{1024, 700, 50, 60, 70, 80, true, true, false, true};
  EXPECT_EQ(kFlags, 0x37u);
  // The eighth value, visible, stays false as saved although the window is now visible.
  EXPECT_EQ(capture(saved, now), (WindowState{1024, 700, 50, 60, 70, 80, true, false, false, true}));
  // With kSize alone only 1024 and 700 are taken over; positions and flags stay as saved.
  EXPECT_EQ(capture(saved, now, kSize), (WindowState{1024, 700, 1, 2, 3, 4, false, false, true, false}));
}

}  // namespace
}  // namespace notes_desktop_lib::platform::window_state
