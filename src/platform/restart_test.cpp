#include "platform/restart.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace notes_desktop_lib::platform {
namespace {

TEST(Restart, ExitingAfterARequestStartsTheNewProgramWithTheSameArguments) {
  char tmpl[] = "/tmp/orvu-restart-XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  auto program = dir / "new-program";
  auto marker = dir / "marker";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' restarted \"$@\" > " << marker.string() << "\n";
  chmod(program.c_str(), 0755);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    request_restart(program);
    std::exit(0);  // as the event loop's end does
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string expected = "restarted|";
  for (const auto& a : process_arguments()) expected += a + "|";
  std::ifstream in(marker);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, expected);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace notes_desktop_lib::platform
