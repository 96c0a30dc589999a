// The process entry: runs the shell and reports a start-up failure. Built twice: as the
// release executable, and with ORVU_DEV_BUILD as the development one, whose pages come from
// the development server.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/run.h"
#include "platform/app.h"
#include "platform/engine_tuning.h"
#include "platform/page_origin.h"

int main(int argc, char** argv) {
  // The web engine opens a remote debugging port (plain, or a web one) whenever one of these is
  // set, and anyone on the machine could read the page through it; only an automation run (the
  // test harness) may keep them.
  const char* automation = std::getenv("ORVU_AUTOMATION");
  if (!automation || std::strcmp(automation, "1") != 0) {
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  notes_desktop_lib::platform::tune_web_engine();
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
