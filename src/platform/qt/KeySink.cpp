#include "KeySink.h"

#include "ServerMonitors.h"
#include "X11.h"
#include "wm/NetWm.h"

// Xlib after the layer's headers: its macros (None, Bool ...) clash.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qtbackend {

void KeySink::Show() {
  if (window_ || !OnXWayland()) return;
  Display* d = x11::display();
  if (!d) return;
  const Window root = DefaultRootWindow(d);
  const Window w = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, w, &hints);
  XClassHint cls{const_cast<char*>("quillglass"), const_cast<char*>("quillglass")};
  XSetClassHint(d, w, &cls);
  // No frame, no place in the task list: nothing of it is ever seen.
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } motif{2, 0, 0, 0, 0};
  const Atom motifAtom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XChangeProperty(d, w, motifAtom, motifAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&motif), 5);
  x11::AddNetWmStates(w, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
  XMapWindow(d, w);
  // Asked as a pager asks: a window manager grants that at once.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  window_ = w;
}

void KeySink::Hide() {
  if (!window_) return;
  if (Display* d = x11::display()) {
    XDestroyWindow(d, window_);
    XFlush(d);
  }
  window_ = 0;
}

}  // namespace qtbackend
