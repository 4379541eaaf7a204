// The veil's claim on the display: an X selection, owned by a window of our
// own while the veil is up. The server drops it when the owner goes, so a
// copy that dies leaves no claim behind.
#include <string>

#include "Backend.h"
#include "X11.h"

// Xlib after the layer's headers: its macros (None, Bool ...) clash.
#include <X11/Xlib.h>

namespace {

Window gOwner = 0;

Atom VeilSelection(Display* d) {
  const std::string name = "QUILLGLASS_VEIL_S" + std::to_string(DefaultScreen(d));
  return XInternAtom(d, name.c_str(), False);
}

}  // namespace

namespace backend {

bool TakeVeilClaim() {
  Display* d = qtbackend::x11::display();
  if (!d) return true;
  if (gOwner) return true;
  const Atom selection = VeilSelection(d);
  if (XGetSelectionOwner(d, selection) != None) return false;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  gOwner = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWOverrideRedirect, &a);
  XSetSelectionOwner(d, selection, gOwner, CurrentTime);
  // Two copies may both have found it free: the later owner wins.
  if (XGetSelectionOwner(d, selection) == gOwner) return true;
  XDestroyWindow(d, gOwner);
  gOwner = 0;
  XFlush(d);
  return false;
}

void DropVeilClaim() {
  Display* d = qtbackend::x11::display();
  if (!d || !gOwner) return;
  XSetSelectionOwner(d, VeilSelection(d), None, CurrentTime);
  XDestroyWindow(d, gOwner);
  gOwner = 0;
  XFlush(d);
}

bool VeilClaimedElsewhere() {
  Display* d = qtbackend::x11::display();
  return d && !gOwner && XGetSelectionOwner(d, VeilSelection(d)) != None;
}

}  // namespace backend
