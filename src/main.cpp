// The process entry: runs the shell and reports a start-up failure. Built twice: as the
// release executable, and with ORVU_DEV_BUILD as the development one, whose pages come from
// the development server.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/run.h"
#include "platform/app.h"
#include "platform/page_origin.h"

int main(int argc, char** argv) {
  // The web engine opens a remote debugging port whenever this is set; only an automation
  // run (the test harness) may keep it.
  const char* automation = std::getenv("ORVU_AUTOMATION");
  if (!automation || std::strcmp(automation, "1") != 0) unsetenv("WEBKIT_INSPECTOR_SERVER");
  notes_desktop_lib::platform::set_command_line(argc, argv);
#ifdef ORVU_DEV_BUILD
  notes_desktop_lib::platform::set_development_build();
#endif
  auto result = notes_desktop_lib::run();
  if (!result) {
    std::fprintf(stderr, "failed to start: %s\n", result.error().debug.c_str());
    return 1;
  }
  return 0;
}
