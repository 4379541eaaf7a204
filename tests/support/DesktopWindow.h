// A window of the desktop's type over the whole screen, for window managers
// that paint their own background over the root window (mutter, muffin,
// kwin): they keep such a window below all others, so a pattern shown in it
// is what the screen shows wherever nothing else lies.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qgtest {

// Makes and maps it, its background as `a` and `mask` say.
inline Window MapDesktopWindow(Display* d, int w, int h, XSetWindowAttributes& a, unsigned long mask) {
  const Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent,
                                   InputOutput, CopyFromParent, mask, &a);
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  XChangeProperty(d, win, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.width = w;
  hints.height = h;
  XSetWMNormalHints(d, win, &hints);
  XStoreName(d, win, "desktop");
  XMapWindow(d, win);
  XSync(d, False);
  return win;
}

// Whether the manager shows it over the whole w x h screen now.
inline bool CoversScreen(Display* d, Window win, int w, int h) {
  XWindowAttributes wa;
  int x = -1, y = -1;
  Window child;
  return XGetWindowAttributes(d, win, &wa) && wa.map_state == IsViewable &&
         XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &x, &y, &child) && x == 0 && y == 0 &&
         wa.width == w && wa.height == h;
}

}  // namespace qgtest
