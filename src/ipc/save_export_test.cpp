/*
 * Exercises the export from the name rules down to the file on disk. Name and size checks run over
 * tables of cases, while the fixture tests work in a fresh directory, with a set answer in place
 * of the save dialog and a recorder that collects the log. Some tests go through write_export or
 * the whole save_export command; those about temporary names call the lower functions, in places
 * with their own name source so that collisions can be forced. Directory listings then reveal
 * leftover temporary files, and log searches reveal leaked paths.
 */
#include "ipc/save_export.h"

#include "ipc/commands.h"

#include "error/await_reply.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "platform/dialogs.h"
#include "platform/log_recorder.h"

namespace notes_desktop_lib::ipc {
namespace {

namespace fs = std::filesystem;
using error::IpcError;
using Answer = platform::SaveDialogAnswer;

// The cases sit in pairs around the limits: 196 letters plus ".zip" make the 200 characters still
// accepted, and 197 make 201. The two-byte letters show that characters are counted, since that
// name is 396 bytes long.
TEST(ExportFileName, AcceptedAndRefusedNames) {
  struct Case {
    const char* name;
    std::string file_name;
    bool accepted;
  };
  const Case cases[] = {
      {"plain", "notes.zip", true},
      {"mixed-case extension", "A.Zip", true},
      {"spaces inside, capital extension", "Orvu Export 2026-03-09.ZIP", true},
      {"200 characters", std::string(196, 'a') + ".zip", true},
      {"200 non-ascii characters", [] { std::string s; for (int i = 0; i < 196; ++i) s += "\xC3\xA4"; return s + ".zip"; }(), true},
      {"empty", "", false},
      {"only the extension", ".zip", false},
      {"hidden file", ".notes.zip", false},
      {"no extension", "notes", false},
      {"other extension after zip", "a.zip.txt", false},
      {"extension without dot", "notezip", false},
      {"trailing space", "notes.zip ", false},
      {"leading space", " notes.zip", false},
      {"trailing no-break space", "notes.zip\xC2\xA0", false},
      {"leading ideographic space", "\xE3\x80\x80notes.zip", false},
      {"slash", "a/b.zip", false},
      {"colon", "a:b.zip", false},
      {"backslash", "a\\b.zip", false},
      {"tab", "a\tb.zip", false},
      {"C1 control", "a\xC2\x85" "b.zip", false},
      {"delete", "a\x7F.zip", false},
      {"201 characters", std::string(197, 'a') + ".zip", false},
      {"malformed UTF-8", "a\xFF.zip", false},
  };
  for (const auto& c : cases) {
    // Some names hold control or malformed bytes, so a failure prints the label of the case
    // instead.
    EXPECT_EQ(is_acceptable_export_file_name(c.file_name), c.accepted) << c.name;
  }
}

// The first case is wrong in both name and size, which pins the order of the checks. 268'435'456
// is 256 * 1024 * 1024, the last size accepted; one more byte is refused.
TEST(ExportChecks, NameFirstThenSizeLimits) {
  const IpcError bad_name = IpcError::invalid_input("the file name must be a plain name ending in .zip");
  struct Case {
    const char* name;
    std::string file_name;
    std::size_t size;
    // No value means that the check must succeed.
    std::optional<IpcError> error;
  };
  const Case cases[] = {
      {"refused name wins over empty bytes", "notes", 0, bad_name},
      {"empty", "notes.zip", 0, IpcError::invalid_input("the export is empty")},
      {"one byte", "notes.zip", 1, std::nullopt},
      {"exactly 256 MiB", "notes.zip", 268'435'456, std::nullopt},
      {"one byte over", "notes.zip", 268'435'457,
       IpcError::invalid_input("the export is larger than 268435456 bytes")},
  };
  for (const auto& c : cases) {
    auto r = check_export(c.file_name, c.size);
    EXPECT_EQ(r.ok(), !c.error) << c.name;
    // EXPECT_EQ lets the test go on after a mismatch, so error() is read only when there really is
    // an error to compare.
    if (c.error && !r.ok()) {
      EXPECT_EQ(r.error(), *c.error) << c.name;
    }
  }
}

// Gives each test a directory of its own on the real file system. The dialog is set through a free
// function and so outlasts the test object, which is why TearDown has to reset it.
class SaveExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/orvu-export-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // The dialog set by dialog_answers holds a pointer to this fixture and must not stay in place
    // once the fixture is gone.
    platform::set_save_dialog({});
    // The unmount has to come before remove_all, which cannot delete a directory that is still a
    // mount point.
    if (mounted_) umount2(mount_point().c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }
  // The dialog answers `answer` and records what it was asked.
  void dialog_answers(Answer answer) {
    // The answer is captured by value because the callback runs after dialog_answers has returned.
    platform::set_save_dialog([this, answer](const platform::SaveDialogRequest& r) {
      requests_.push_back(r);
      return answer;
    });
  }
  // The names are sorted because directory_iterator promises no order. Names with a leading dot
  // are included, so a temporary file left behind shows up.
  std::vector<std::string> entries(const fs::path& in) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(in)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static unsigned mode_of(const fs::path& p) {
    // Zeroed first, so a failed stat gives mode 0, which does not match the 0600 the tests expect.
    struct stat st{};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    return st.st_mode & 07777;
  }
  fs::path mount_point() const { return dir_ / "tiny"; }

  fs::path dir_;
  // Becomes true only after a mount has succeeded, so TearDown does not try to unmount an ordinary
  // directory.
  bool mounted_ = false;
  std::vector<platform::SaveDialogRequest> requests_;
  platform::log::Recorder log_;
};

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST_F(SaveExport, WritesWhereTheDialogSaidWithMode0600) {
  const auto target = dir_ / "chosen name.zip";
  dialog_answers({Answer::Outcome::Path, target.string()});
  // Two letters, two control bytes, a space and seven letters: the 12 bytes that the log line must
  // report.
  const auto bytes = bytes_of("PK\x03\x04 archive");
  auto r = write_export("Orvu Export.zip", bytes);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(*r);

  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].title, "Export All Notes");
  EXPECT_EQ(requests_[0].filter_name, "Zip archive");
  EXPECT_EQ(requests_[0].filter_extension, "zip");
  EXPECT_EQ(requests_[0].suggested_name, "Orvu Export.zip");
  EXPECT_EQ(requests_[0].parent_label, "main");

  // The whole listing is compared, so this also proves that the temporary file is gone.
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"chosen name.zip"});
  EXPECT_EQ(read(target), "PK\x03\x04 archive");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_NE(log_.text().find("INFO [notes_desktop_lib::ipc] export saved (12 bytes)"), std::string::npos) << log_.text();
  EXPECT_EQ(log_.text().find(dir_.string()), std::string::npos) << log_.text();
}

// The result is a success that holds false. The empty directory and the empty log show that the
// write step was not entered.
TEST_F(SaveExport, CancelAnswersFalseAndWritesNothing) {
  dialog_answers({Answer::Outcome::Cancelled, {}});
  auto r = write_export("notes.zip", bytes_of("x"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(entries(dir_).empty());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SaveExport, DialogAnswerThatIsNoPathIsInternal) {
  dialog_answers({Answer::Outcome::NotAPath, {}});
  auto r = write_export("notes.zip", bytes_of("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), IpcError::internal("the save dialog returned no file path"));
}

TEST_F(SaveExport, OverwriteReplacesTheFileInOneStep) {
  const auto target = dir_ / "notes.zip";
  { std::ofstream(target) << "old archive"; }
  // 0644 differs from the 0600 expected below, which shows that the mode comes from the new file
  // and not from the one it replaces.
  fs::permissions(target, fs::perms(0644));
  // A second name for the old file: a rename leaves it whole, an in-place rewrite would not.
  fs::create_hard_link(target, dir_ / "old-link");
  dialog_answers({Answer::Outcome::Path, target.string()});
  auto r = write_export("notes.zip", bytes_of("new archive!"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(read(target), "new archive!");
  EXPECT_EQ(read(dir_ / "old-link"), "old archive");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"notes.zip", "old-link"}));
}

TEST_F(SaveExport, FailuresLogTheCategoryOnlyAndLeaveNoTemporaryFile) {
  // The parent folder does not exist, so opening the temporary file fails with ENOENT and nothing
  // is created. The caller gets a general message, and only the log tells the category.
  dialog_answers({Answer::Outcome::Path, (dir_ / "missing-folder" / "notes.zip").string()});
  auto r = write_export("notes.zip", bytes_of("x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), IpcError::internal("could not write the export file"));
  EXPECT_NE(log_.text().find("WARN [notes_desktop_lib::ipc] export not written: entity not found"), std::string::npos)
      << log_.text();
  EXPECT_EQ(log_.text().find(dir_.string()), std::string::npos) << log_.text();
  EXPECT_TRUE(entries(dir_).empty());
}

// Turns the command, which answers through a reply callback, into a plain call that returns its
// result.
Result<bool, IpcError> export_of(std::string name, std::vector<std::uint8_t> bytes) {
  return error::await_reply<bool>([&](auto reply) { save_export(std::move(name), std::move(bytes), reply); });
}

TEST_F(SaveExport, CommandChecksItsArgumentsBeforeAnyDialog) {
  const auto target = dir_ / "notes.zip";
  dialog_answers({Answer::Outcome::Path, target.string()});
  // The trailing space alone makes this name unacceptable.
  auto refused = export_of("notes.zip ", {1, 2, 3});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), IpcError::invalid_input("the file name must be a plain name ending in .zip"));
  auto empty = export_of("notes.zip", {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), IpcError::invalid_input("the export is empty"));
  // These two checks must stay ahead of the accepted call below, which reaches the dialog and
  // writes to the log.
  EXPECT_TRUE(requests_.empty());
  EXPECT_TRUE(log_.lines().empty());

  auto saved = export_of("notes.zip", {'z', 'i', 'p'});
  ASSERT_TRUE(saved.ok());
  EXPECT_TRUE(*saved);
  EXPECT_EQ(read(target), "zip");
}

// The harness's dialog: "cancel", or a folder in which the suggested name is the answer.
TEST_F(SaveExport, ScriptedDialogCancelsOrSavesTheSuggestedNameInAFolder) {
  struct Case {
    const char* name;
    std::string answer;
    bool saved;
  };
  const Case cases[] = {
      {"cancel", "cancel", false},
      {"a folder", dir_.string(), true},
      {"a folder with a trailing slash", dir_.string() + "//", true},
  };
  for (const auto& c : cases) {
    // The cases share one directory, so the file saved by an earlier case is removed first.
    // remove_all accepts a path that does not exist.
    fs::remove_all(dir_ / "Orvu Export 2026-03-09.zip");
    platform::set_save_dialog(platform::scripted_save_dialog(c.answer));
    auto r = export_of("Orvu Export 2026-03-09.zip", {'P', 'K'});
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    EXPECT_EQ(*r, c.saved) << c.name;
    EXPECT_EQ(entries(dir_), c.saved ? std::vector<std::string>{"Orvu Export 2026-03-09.zip"} : std::vector<std::string>{})
        << c.name;
  }
}

TEST_F(SaveExport, FullDiskKeepsTheOldFile) {
  fs::create_directory(mount_point());
  // A tiny file system of its own lets the disk fill up for real. Mounting needs privileges, so
  // the test is skipped where they are lacking.
  if (::mount("tmpfs", mount_point().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (needs root): " << strerror(errno);
  }
  mounted_ = true;
  const auto target = mount_point() / "notes.zip";
  { std::ofstream(target) << "old archive"; }
  dialog_answers({Answer::Outcome::Path, target.string()});
  // 256 KiB is four times the size of the mount, so the space runs out after the temporary file
  // has been created.
  const std::vector<std::uint8_t> big(256 * 1024, 0x5A);
  auto r = write_export("notes.zip", big);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), IpcError::internal("could not write the export file"));
  EXPECT_EQ(read(target), "old archive");
  // A single entry means that the failure path removed the partly written temporary file.
  EXPECT_EQ(entries(mount_point()), std::vector<std::string>{"notes.zip"});
  EXPECT_NE(log_.text().find("WARN [notes_desktop_lib::ipc] export not written: no storage space"), std::string::npos)
      << log_.text();
  EXPECT_EQ(log_.text().find(dir_.string()), std::string::npos) << log_.text();
}

TEST(TemporaryName, DotNameRandomPartAndSuffix) {
  EXPECT_EQ(temporary_file_name("notes.zip", "k3Qx9Z"), ".notes.zip.k3Qx9Z.orvu-export.tmp");
  EXPECT_EQ(temporary_file_name("Orvu Export.ZIP", "AAAAAA"), ".Orvu Export.ZIP.AAAAAA.orvu-export.tmp");
  // The longest name that keeps its whole copy, and longer ones cut to the 255-byte limit,
  // never inside a character ("é" is two bytes).
  const std::string fits(231, 'n');
  EXPECT_EQ(temporary_file_name(fits, "AAAAAA"), "." + fits + ".AAAAAA.orvu-export.tmp");
  EXPECT_EQ(temporary_file_name(std::string(251, 'n') + ".zip", "AAAAAA"), "." + fits + ".AAAAAA.orvu-export.tmp");
  // The accented letter fills bytes 230 and 231. The cut starts at 231, finds the continuation
  // byte 0xA9 there and moves back to 230, so the letter is dropped whole.
  const std::string accented = std::string(230, 'n') + "\xC3\xA9" + ".zip";
  EXPECT_EQ(temporary_file_name(accented, "AAAAAA"), "." + std::string(230, 'n') + ".AAAAAA.orvu-export.tmp");

  // Six characters from the 62 letters and digits, each of them drawn: with 10,000 draws a
  // missing one would be a broken alphabet, not bad luck.
  std::set<char> seen;
  // 10,000 parts of six make 60,000 characters, about 968 for each of the 62.
  for (int i = 0; i < 10'000; ++i) {
    const std::string part = random_name_part();
    ASSERT_EQ(part.size(), 6u) << part;
    for (char c : part) {
      // isalnum is undefined for negative values other than EOF, hence the cast.
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << part;
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), 62u);
}

TEST_F(SaveExport, TakenTemporaryNamesAreDrawnAgain) {
  const auto taken = dir_ / ".notes.zip.AAAAAA.orvu-export.tmp";
  { std::ofstream(taken) << "someone else's"; }
  // The first two draws hit the file created above and the third is free, so three draws are
  // expected. A fourth would make at() throw.
  std::vector<std::string> parts = {"AAAAAA", "AAAAAA", "BBBBBB"};
  std::size_t drawn = 0;
  auto r = write_file_atomically((dir_ / "notes.zip").string(), bytes_of("zip"), [&] {
    return parts.at(drawn++);
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(drawn, 3u);
  EXPECT_EQ(read(dir_ / "notes.zip"), "zip");
  EXPECT_EQ(read(taken), "someone else's");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{".notes.zip.AAAAAA.orvu-export.tmp", "notes.zip"}));
}

TEST_F(SaveExport, ANameAtTheFileSystemLimitIsSaved) {
  const std::string name = std::string(251, 'n') + ".zip";  // 255 bytes
  // A full copy of this name would make the temporary name 255 + 24 = 279 bytes, too long to open.
  // The target itself keeps its whole name.
  auto r = write_file_atomically((dir_ / name).string(), bytes_of("zip"), random_name_part);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read(dir_ / name), "zip");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{name});
}

TEST_F(SaveExport, EveryTemporaryNameTakenGivesUpAfterTheLastAttempt) {
  const auto target = dir_ / "notes.zip";
  { std::ofstream(target) << "old archive"; }
  const auto taken = dir_ / ".notes.zip.AAAAAA.orvu-export.tmp";
  { std::ofstream(taken) << "someone else's"; }
  int drawn = 0;
  // Each draw returns the same taken name, so the loop uses up its attempts; the counter shows how
  // many there were.
  auto r = save_to_chosen_path(target.string(), bytes_of("new"), [&] {
    ++drawn;
    return std::string("AAAAAA");
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), IpcError::internal("could not write the export file"));
  // Written as a number and not as kTemporaryNameAttempts, so a change of the constant makes this
  // test fail.
  EXPECT_EQ(drawn, 65'536);
  EXPECT_EQ(read(target), "old archive");
  EXPECT_EQ(read(taken), "someone else's");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{".notes.zip.AAAAAA.orvu-export.tmp", "notes.zip"}));
  // The category alone: no path, no file name, no wording of our own.
  ASSERT_EQ(log_.lines().size(), 1u) << log_.text();
  EXPECT_NE(log_.text().find("WARN [notes_desktop_lib::ipc] export not written: entity already exists"),
            std::string::npos)
      << log_.text();
  EXPECT_EQ(log_.text().find("notes.zip"), std::string::npos) << log_.text();
}

}  // namespace
}  // namespace notes_desktop_lib::ipc
