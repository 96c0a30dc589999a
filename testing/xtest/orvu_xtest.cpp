// orvu_xtest [--focus WINDOW] [--iconify WINDOW] [--print-focus] CHORD...
// Presses each chord (see xtest_keys.h) through XTest on $DISPLAY, after giving the input
// focus to the X window WINDOW (a number, 0x… for hexadecimal) when asked. For end-to-end
// tests of the shell on Xvfb, where no window manager hands out the focus. --iconify asks the
// window manager to minimise WINDOW, as a taskbar does; --print-focus prints the X window
// that has the input focus.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xtest_keys.h"

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "orvu_xtest: cannot open the display\n");
    return 2;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "orvu_xtest: the display has no XTest extension\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--focus" && i + 1 < argc) {
      Window window = std::strtoul(argv[++i], nullptr, 0);
      XRaiseWindow(display, window);
      XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
      XSync(display, False);
      continue;
    }
    if (arg == "--iconify" && i + 1 < argc) {
      Window window = std::strtoul(argv[++i], nullptr, 0);
      if (!XIconifyWindow(display, window, DefaultScreen(display))) status = 2;
      XSync(display, False);
      continue;
    }
    if (arg == "--print-focus") {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      std::printf("0x%lx\n", focus);
      continue;
    }
    if (!orvu_testing::xtest_chord(display, arg)) {
      std::fprintf(stderr, "orvu_xtest: not a chord: %s\n", arg.c_str());
      status = 2;
      break;
    }
  }
  XCloseDisplay(display);
  return status;
}
