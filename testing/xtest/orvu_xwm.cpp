// orvu_xwm: the least of a window manager, for end-to-end tests on Xvfb, where there is none:
// it maps what asks to be mapped, applies the geometry asked for, minimises a window whose
// client (or anyone, as a taskbar does) asks for it with WM_CHANGE_STATE, by unmapping it and
// marking it iconic in WM_STATE, and activates (maps, raises and focuses) the window a client
// asks for with _NET_ACTIVE_WINDOW, the one EWMH request it announces. A minimised window comes
// back when its client maps or activates it. Prints "ready" once it manages the screen; ends
// when its display goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <initializer_list>

namespace {

Atom wm_state;
Atom wm_change_state;
Atom net_active_window;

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
  net_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  // What EWMH clients look for: a check window naming the manager, and the hints it supports.
  Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  for (Window w : {root, check}) {
    XChangeProperty(display, w, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  }
  const char name[] = "orvu_xwm";
  XChangeProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&net_active_window), 1);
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
      case ClientMessage: {
        const Window window = event.xclient.window;
        if (event.xclient.message_type == wm_change_state && event.xclient.data.l[0] == IconicState) {
          XUnmapWindow(display, window);
          set_state(display, window, IconicState);
        } else if (event.xclient.message_type == net_active_window) {
          XMapRaised(display, window);
          set_state(display, window, NormalState);
          // Mapped by the request above, which the server handles first.
          XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
          XChangeProperty(display, root, net_active_window, XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&window), 1);
        }
        break;
      }
      default:
        break;
    }
    XFlush(display);
  }
}
