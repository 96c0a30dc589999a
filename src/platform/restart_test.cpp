#include "platform/restart.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/deep_link_component.h"

namespace notes_desktop_lib::platform {
namespace {

// A program to restart into: it writes "restarted|" and each argument it got, "|"-separated.
struct FakeProgram {
  std::filesystem::path dir;
  std::filesystem::path program;
  std::filesystem::path marker;

  FakeProgram() {
    char tmpl[] = "/tmp/orvu-restart-XXXXXX";
    dir = mkdtemp(tmpl);
    program = dir / "new-program";
    marker = dir / "marker";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' restarted \"$@\" > " << marker.string() << "\n";
    chmod(program.c_str(), 0755);
  }
  ~FakeProgram() { std::filesystem::remove_all(dir); }

  std::string arguments_seen() const {
    std::ifstream in(marker);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST(Restart, ExitingAfterARequestStartsTheNewProgramWithTheSameArguments) {
  FakeProgram fake;
  const auto& program = fake.program;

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
  EXPECT_EQ(fake.arguments_seen(), expected);
}

TEST(Restart, ArgumentsLoseTheLinksOfRegisteredSchemes) {
  const std::vector<std::string> schemes = {"orvu", "orvu-dev"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"no arguments", {}, {}},
      {"a sign-in answer", {"orvu://auth/callback?code=ONE-TIME&state=s"}, {}},
      {"a note link", {"orvu://note/abc"}, {}},
      {"the scheme in capitals", {"ORVU://note/abc"}, {}},
      {"the other registered scheme", {"orvu-dev://tag/a"}, {}},
      {"surrounding spaces the parser drops", {"  orvu://note/abc "}, {}},
      {"a tab inside the scheme, dropped by the parser", {"or\tvu://note/abc"}, {}},
      {"a link the parser refuses", {"orvu://[bad/callback?code=X"}, {}},
      {"a link without slashes", {"orvu:note"}, {}},
      {"other arguments stay, in order", {"--verbose", "orvu://note/a", "notes.md"}, {"--verbose", "notes.md"}},
      {"another scheme stays", {"https://example.com/"}, {"https://example.com/"}},
      {"a scheme that only starts like ours stays", {"orvux://note/a"}, {"orvux://note/a"}},
      {"no colon at all", {"orvu"}, {"orvu"}},
  };
  for (const auto& c : cases) EXPECT_EQ(restart_arguments(c.args, schemes), c.kept) << c.name;
}

// Run only as the child of the next test: started with a one-time link among its arguments,
// it asks for a restart and exits as the event loop's end does.
TEST(Restart, RequestedByAProcessStartedWithALink) {
  const char* program = std::getenv("ORVU_RESTART_TEST_PROGRAM");
  if (!program) GTEST_SKIP() << "started by RestartDropsTheLinkTheProcessWasStartedWith";
  ASSERT_TRUE(deep_link_component({"orvu"}).init().ok());
  request_restart(program);
  std::exit(0);
}

TEST(Restart, RestartDropsTheLinkTheProcessWasStartedWith) {
  FakeProgram fake;
  const auto& program = fake.program;

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("ORVU_RESTART_TEST_PROGRAM", program.c_str(), 1);
    const char* argv[] = {"/proc/self/exe", "--gtest_filter=Restart.RequestedByAProcessStartedWithALink",
                          "orvu://auth/callback?code=ONE-TIME&state=s", "--keep", nullptr};
    execv(argv[0], const_cast<char**>(argv));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(fake.arguments_seen(), "restarted|--gtest_filter=Restart.RequestedByAProcessStartedWithALink|--keep|");
}

}  // namespace
}  // namespace notes_desktop_lib::platform
