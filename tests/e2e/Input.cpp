// Synthetic input through XTest.
#include "XServer.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

namespace e2e {

void XServer::MoveTo(int x, int y) {
  // XTest only queues the request. XSync sends it and waits until the server has processed it, and
  // passing False keeps the events already queued.
  XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
  XSync(dpy_, False);
}

void XServer::Button(unsigned button, bool press) {
  XTestFakeButtonEvent(dpy_, button, press, CurrentTime);
  XSync(dpy_, False);
}

void XServer::Key(unsigned long keysym, bool press) {
  // XTest takes keycodes, so the keysym is looked up in the current keyboard map; a modifier needs
  // its own call.
  KeyCode code = XKeysymToKeycode(dpy_, keysym);
  XTestFakeKeyEvent(dpy_, code, press, CurrentTime);
  XSync(dpy_, False);
}

void XServer::TapKey(unsigned long keysym) {
  Key(keysym, true);
  std::this_thread::sleep_for(30ms);
  Key(keysym, false);
}

void XServer::ReleaseEverything() {
  if (!dpy_) return;
  // Buttons 1 to 3 get a release whether or not they are down; keys are left as they are.
  for (unsigned b = 1; b <= 3; ++b) XTestFakeButtonEvent(dpy_, b, False, CurrentTime);
  XSync(dpy_, False);
}

std::pair<int, int> XServer::Pointer() {
  Window r, c;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
  return {rx, ry};
}

}  // namespace e2e
