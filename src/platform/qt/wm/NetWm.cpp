/*
 * Speaks EWMH to the window manager over Xlib: one function merges atoms into a window's
 * _NET_WM_STATE property, the other sends the root window a request to start a pointer move. Both
 * read a property first and flush at the end, so the request leaves without waiting for a later
 * Xlib call.
 */
#include "NetWm.h"

#include <algorithm>

// Xlib after Qt: its macros (None, Bool, KeyPress ...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qtbackend::x11 {

namespace {
Atom atom(const char* name) { return XInternAtom(display(), name, False); }
}  // namespace

void AddNetWmStates(XWindow window, const std::vector<const char*>& names) {
  const Atom state = atom("_NET_WM_STATE");
  // Long, not a 32-bit type: Xlib passes format 32 data as an array of longs, even where long has
  // 64 bits.
  std::vector<long> atoms;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display(), window, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_ATOM && format == 32) {
      auto* existing = reinterpret_cast<long*>(data);
      atoms.assign(existing, existing + count);
    }
    XFree(data);
  }
  // The write below replaces the whole property, so states already there are carried over; a name
  // already present is not added twice.
  for (const char* name : names) {
    const long a = static_cast<long>(atom(name));
    if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
  }
  XChangeProperty(display(), window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
  XFlush(display());
}

bool StartWindowManagerMove(XWindow window, TPoint pressedAt) {
  const Atom moveResize = atom("_NET_WM_MOVERESIZE");
  bool supported = false;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display(), Root(), atom("_NET_SUPPORTED"), 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const long*>(data);
    // The type and format are checked first, since only then is the data an array of longs to
    // search.
    supported = type == XA_ATOM && format == 32 && std::find(atoms, atoms + count, long(moveResize)) != atoms + count;
    XFree(data);
  }
  if (!supported) return false;
  // The window manager takes the pointer now.
  XUngrabPointer(display(), CurrentTime);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = moveResize;
  e.xclient.format = 32;
  e.xclient.data.l[0] = pressedAt.X;
  e.xclient.data.l[1] = pressedAt.Y;
  e.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  e.xclient.data.l[3] = 1;  // the left button
  e.xclient.data.l[4] = 1;  // asked by an application
  // Sent to the root with these masks, it reaches the window manager, which selects substructure
  // redirection there.
  XSendEvent(display(), Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display());
  // True means the request was sent, not that the move has begun.
  return true;
}

}  // namespace qtbackend::x11
