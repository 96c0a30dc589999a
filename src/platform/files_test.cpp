// What lies at the name of one of the shell's files: only a regular file of bounded size is
// read, nothing waits, and a planted link at a temporary name is replaced, not followed.
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace notes_desktop_lib::platform::files {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with its contents when the test ends, also after a failed
// ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
    std::string pattern = (fs::temp_directory_path() / "orvu-files-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Reads through a plain stream rather than read_regular_file, so the check does not lean on the
// code under test.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds one entry for each situation, then runs them through a table of expected results. A FIFO
// without a writer would hang the test if opening waited.
TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheLimit) {
  TempDir dir;
  constexpr std::size_t kLimit = 4096;
  std::ofstream(dir.path / "at-limit", std::ios::binary) << std::string(kLimit, 'a');
  // One byte over, to pin the boundary: 4096 bytes pass and 4097 are refused.
  std::ofstream(dir.path / "over-limit", std::ios::binary) << std::string(kLimit + 1, 'b');
  std::ofstream(dir.path / "empty", std::ios::binary);
  ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.path / "fifo", dir.path / "link-to-fifo");
  // An endless device that reports no useful size, so it has to be refused by type rather than by
  // length.
  fs::create_symlink("/dev/zero", dir.path / "link-to-zero");
  fs::create_symlink(dir.path / "at-limit", dir.path / "link-to-file");
  fs::create_directory(dir.path / "folder");
  fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");

  using Kind = ReadError::Kind;
  struct Case {
    const char* name;
    // Also decides which branch of the loop runs; for readable entries the kind and text below are
    // not looked at.
    std::optional<std::size_t> size;  // read: the size; refused: none
    Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"at-limit", kLimit, {}, ""},
      {"empty", 0, {}, ""},
      {"link-to-file", kLimit, {}, ""},
      {"over-limit", std::nullopt, Kind::TooLarge, "larger than 4096 bytes"},
      {"fifo", std::nullopt, Kind::NotRegular, "not a regular file"},
      {"link-to-fifo", std::nullopt, Kind::NotRegular, "not a regular file"},
      {"link-to-zero", std::nullopt, Kind::NotRegular, "not a regular file"},
      {"folder", std::nullopt, Kind::NotRegular, "not a regular file"},
      {"missing", std::nullopt, Kind::NotFound, "No such file or directory (os error 2)"},
      {"dangling", std::nullopt, Kind::NotFound, "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto read = read_regular_file(dir.path / c.name, kLimit);
    if (c.size) {
      // ASSERT rather than EXPECT, since reading the value of a failed result below would make no
      // sense.
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().text();
      EXPECT_EQ(read->size(), *c.size) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error().kind, c.kind) << c.name;
      EXPECT_EQ(read.error().text(), c.text) << c.name;
    }
  }
}

// For each kind of leftover, the name must end up as a regular file holding just the new text,
// with the link targets untouched.
TEST(CreateReplacing, NeverWritesThroughWhatLiesAtTheName) {
  TempDir dir;
  std::ofstream(dir.path / "victim", std::ios::binary) << "keep";
  fs::create_symlink(dir.path / "victim", dir.path / "planted-link");
  fs::create_symlink(dir.path / "nowhere", dir.path / "dangling-link");
  // Longer than the "new" written later, so leftover bytes would show if the old file were reused.
  std::ofstream(dir.path / "stale", std::ios::binary) << "stale text";
  ASSERT_EQ(mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  for (const char* name : {"planted-link", "dangling-link", "stale", "fifo", "new"}) {
    auto fd = create_replacing(dir.path / name);
    ASSERT_TRUE(fd.ok()) << name << ": " << std::strerror(fd.error());
    ASSERT_EQ(::write(*fd, "new", 3), 3) << name;
    ::close(*fd);
    // symlink_status looks at the name itself; a status that follows links would accept a link to
    // a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path / name))) << name;
    EXPECT_EQ(contents(dir.path / name), "new") << name;
  }
  EXPECT_EQ(contents(dir.path / "victim"), "keep");
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));

  // unlink does not remove folders, so the error is passed on and the folder stays.
  fs::create_directory(dir.path / "folder");
  auto folder = create_replacing(dir.path / "folder");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), EISDIR);
}

}  // namespace
}  // namespace notes_desktop_lib::platform::files
