// orvu_xwm: the least of a window manager, for end-to-end tests on Xvfb, where there is none:
// it maps what asks to be mapped, applies the geometry asked for, and minimises a window whose
// client (or anyone, as a taskbar does) asks for it with WM_CHANGE_STATE, by unmapping it and
// marking it iconic in WM_STATE. A minimised window comes back when its client maps it again.
// Prints "ready" once it manages the screen; ends when its display goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace {

Atom wm_state;
Atom wm_change_state;

void set_state(Display* display, Window window, long state) {
  long data[2] = {state, None};
  XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may go at any time

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "orvu_xwm: cannot open the display\n");
    return 2;
  }
  wm_state = XInternAtom(display, "WM_STATE", False);
  wm_change_state = XInternAtom(display, "WM_CHANGE_STATE", False);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  XSetErrorHandler(ignore_errors);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case MapRequest:
        XMapRaised(display, event.xmaprequest.window);
        set_state(display, event.xmaprequest.window, NormalState);
        break;
      case ConfigureRequest: {
        const XConfigureRequestEvent& r = event.xconfigurerequest;
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(display, r.window, static_cast<unsigned>(r.value_mask), &changes);
        break;
      }
      case ClientMessage:
        if (event.xclient.message_type == wm_change_state && event.xclient.data.l[0] == IconicState) {
          XUnmapWindow(display, event.xclient.window);
          set_state(display, event.xclient.window, IconicState);
        }
        break;
      default:
        break;
    }
    XFlush(display);
  }
}
