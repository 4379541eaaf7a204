// The veil's claim on the display: an X selection, owned by a window of our
// own while the veil is up. The server drops it when the owner goes, so a
// copy that dies leaves no claim behind.
#include <string>

#include "Backend.h"
#include "X11.h"
#include "X11Backend.h"

// Xlib after the layer's headers: its macros (None, Bool ...) clash.
#include <X11/Xlib.h>

namespace {

Window gOwner = 0;

Atom VeilSelection(Display* d) {
  const std::string name = "QUILLGLASS_VEIL_S" + std::to_string(DefaultScreen(d));
  return XInternAtom(d, name.c_str(), False);
}

}  // namespace

namespace qtbackend {

bool X11Backend::TakeVeilClaim() {
  Display* d = x11::display();
  if (!d) return true;
  if (gOwner) return true;
  const Atom selection = VeilSelection(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  const Window owner = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                     CopyFromParent, CWOverrideRedirect, &a);
  // Looked at and taken with the server to ourselves: two copies started
  // together cannot both find the claim free and both take it.
  XGrabServer(d);
  const bool free = XGetSelectionOwner(d, selection) == None;
  if (free) XSetSelectionOwner(d, selection, owner, CurrentTime);
  XUngrabServer(d);
  if (free && XGetSelectionOwner(d, selection) == owner) {
    gOwner = owner;
    return true;
  }
  XDestroyWindow(d, owner);
  XFlush(d);
  return false;
}

void X11Backend::DropVeilClaim() {
  Display* d = x11::display();
  if (!d || !gOwner) return;
  XSetSelectionOwner(d, VeilSelection(d), None, CurrentTime);
  XDestroyWindow(d, gOwner);
  gOwner = 0;
  XFlush(d);
}

bool X11Backend::VeilClaimedElsewhere() {
  Display* d = x11::display();
  return d && !gOwner && XGetSelectionOwner(d, VeilSelection(d)) != None;
}

}  // namespace qtbackend
