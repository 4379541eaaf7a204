// Reading the server's windows: the program's top-level windows, their
// properties, the focus, the keyboard grab and the bounding shapes; and the
// harness's own plain windows.
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace e2e {

// Prints the usual X geometry form, such as 1280x1024+0+0. A negative offset keeps its sign after
// the plus: x -5 reads "+-5".
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

std::ostream& operator<<(std::ostream& os, const TopWindow& w) {
  // std::hex sticks to the stream, so std::dec has to come back before the rectangle is printed.
  return os << "0x" << std::hex << w.id << std::dec << " " << w.rect;
}

// Window managers set WM_STATE on the clients they manage, which tells a client from its frame.
// Just the property's type matters here: it stays None when the property is absent or the window
// has gone.
bool XServer::HasWmState(Window w) {
  Atom type = None;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy_, w, A("WM_STATE"), 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  return type != None;
}

// Searches depth first, starting with the window itself, and stops at the first match. `depth`
// counts the levels still to descend: 3 reaches from a frame down to its great-grandchildren.
std::optional<Window> XServer::FindClient(Window w, int depth) {
  if (HasWmState(w)) return w;
  if (depth == 0) return std::nullopt;
  Window r, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, w, &r, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) found = FindClient(children[i], depth - 1);
  if (children) XFree(children);
  return found;
}

// Walks the root's children in stacking order, which XQueryTree gives bottom to top, and swaps
// each frame for the client inside it. A window may vanish between two requests; the failing call
// then returns 0 and the window is skipped.
std::vector<TopWindow> XServer::TopWindows() {
  XSync(dpy_, False);
  std::vector<TopWindow> result;
  Window r, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, root_, &r, &parent, &children, &n)) return result;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
    // Under a window manager, the program's window sits in a frame.
    Window client = children[i];
    if (HasWindowManager()) {
      // Override-redirect windows such as menus and tooltips bypass the manager and so carry no
      // WM_STATE. They are kept as they are, without a client to look for.
      auto found = FindClient(children[i], 3);
      if (!found) {
        if (!a.override_redirect) continue;  // the manager's own furniture
      } else {
        client = *found;
      }
    }
    if (client == desktopWindow_) continue;  // the pattern's, where the manager paints over the root
    XWindowAttributes ca;
    // A visible frame can hold a client that is not mapped, so the client is checked in its own
    // right.
    if (!XGetWindowAttributes(dpy_, client, &ca) || ca.map_state != IsViewable) continue;
    // The program's beacon, two pixels over the veil under a compositor
    // (what tells it the veil is off the compositor's picture), is no
    // window a user deals with.
    if (ca.width * ca.height <= 2) continue;
    // The attributes give a client's position relative to its frame. Translating its origin to the
    // root yields screen coordinates, with or without a frame.
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(dpy_, client, root_, 0, 0, &x, &y, &child)) continue;
    // Nothing off the screen is seen by a user (openbox keeps a 1x1 window of
    // its own at -100,-100).
    if (x >= width_ || y >= height_ || x + ca.width <= 0 || y + ca.height <= 0) continue;
    result.push_back({client, {x, y, ca.width, ca.height}});
  }
  if (children) XFree(children);
  return result;
}

// Looks at the root's direct child, so under a window manager this names the frame and not the
// client. Its position relative to the root is already its place on the screen.
std::string XServer::DescribeUnderPointer() {
  Window r, child = 0;
  int rx, ry, wx, wy;
  unsigned mask;
  XQueryPointer(dpy_, root_, &r, &child, &rx, &ry, &wx, &wy, &mask);
  std::ostringstream os;
  os << "under the pointer ";
  XWindowAttributes a;
  if (!child || !XGetWindowAttributes(dpy_, child, &a)) return os.str() + "the root window";
  // An input-only window takes the pointer's events without showing.
  os << "0x" << std::hex << child << std::dec << " " << Rect{a.x, a.y, a.width, a.height}
     << (a.c_class == InputOnly ? " input-only" : "") << (a.override_redirect ? " override-redirect" : "");
  return os.str();
}

std::string XServer::DescribeTopWindows() {
  std::ostringstream os;
  auto windows = TopWindows();
  os << windows.size() << " mapped top-level window(s), bottom to top:";
  for (const auto& w : windows) {
    os << "\n  " << w;
    // A missing property prints as "none" rather than 255, which keeps it apart from an opacity
    // explicitly set to opaque.
    auto o = OpacityProperty(w.id);
    os << " opacity " << (o ? std::to_string(*o) : "none");
    char* name = nullptr;
    if (XFetchName(dpy_, w.id, &name) && name) {
      os << " \"" << name << "\"";
      XFree(name);
    }
  }
  return os.str();
}

// Relies on the error handler installed by OpenDisplay: for a window that has gone the call
// returns 0, where Xlib's default handler would end the process.
bool XServer::Exists(Window w) {
  XWindowAttributes a;
  XSync(dpy_, False);
  return XGetWindowAttributes(dpy_, w, &a) != 0;
}

// Climbs until the next parent would be the root. The root itself has no parent and comes back
// unchanged; if a query fails, the last window reached is returned.
Window XServer::TopAncestor(Window w) {
  for (;;) {
    Window r, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &r, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root_ || parent == 0) return w;
    w = parent;
  }
}

std::optional<int> XServer::OpacityProperty(Window w) {
  Atom type = None;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::optional<int> result;
  // Xlib delivers a 32-bit item as an unsigned long, which may be 64 bits wide, so the data is
  // read as that type and then cut to 32 bits.
  if (XGetWindowProperty(dpy_, w, A("_NET_WM_WINDOW_OPACITY"), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data && n == 1 && format == 32) {
    // Toolkits write alpha * 0x01010101 or round(alpha / 255 * 0xFFFFFFFF);
    // both come back to the same byte.
    const double v = double(uint32_t(*reinterpret_cast<unsigned long*>(data)));
    // Adding 0.5 rounds to the nearest byte: 0x80808080 is 2155905152, which scales to 128 and
    // stays 128 after the cut to int.
    result = int(v / 4294967295.0 * 255.0 + 0.5);
  }
  if (data) XFree(data);
  return result;
}

// Both strings belong to the caller once Xlib returns them, so they are copied into the result
// before being freed. A null string becomes an empty one.
std::optional<std::pair<std::string, std::string>> XServer::ClassHint(Window w) {
  XClassHint hint{};
  if (!XGetClassHint(dpy_, w, &hint)) return std::nullopt;
  std::pair<std::string, std::string> result{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

// Reads the headers and skips the pixels. The length limit counts 32-bit items, so up to 4194304
// of them are fetched.
std::vector<std::pair<int, int>> XServer::IconSizes(Window w) {
  Atom type = None;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::vector<std::pair<int, int>> sizes;
  if (XGetWindowProperty(dpy_, w, A("_NET_WM_ICON"), 0, 1 << 22, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs: width, height, then the pixels.
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i + 2 <= n;) {
      const unsigned long width = v[i], height = v[i + 1];
      // Stops at an empty image or one whose pixels would run past the data; the sizes found so
      // far are kept.
      if (width == 0 || height == 0 || i + 2 + width * height > n) break;
      sizes.emplace_back(int(width), int(height));
      // Two header items plus the pixels lead to the next image: 16x16 followed by 32x32 makes
      // 1284 items, and i goes from 0 to 258 to 1284.
      i += 2 + width * height;
    }
  }
  if (data) XFree(data);
  return sizes;
}

std::ostream& operator<<(std::ostream& os, const SizeHints& h) {
  os << (h.userPosition ? "USPosition " : "") << (h.userSize ? "USSize " : "")
     << (h.programPosition ? "PPosition " : "") << (h.programSize ? "PSize " : "");
  if (h.increment) os << "increment " << h.increment->first << "x" << h.increment->second << " ";
  if (h.base) os << "base " << h.base->first << "x" << h.base->second << " ";
  if (h.min) os << "min " << h.min->first << "x" << h.min->second << " ";
  if (h.max) os << "max " << h.max->first << "x" << h.max->second;
  return os;
}

// No result means that the hints could not be read. A property that is present but has no flags
// set still gives a SizeHints, with everything off or unset.
std::optional<SizeHints> XServer::NormalHints(Window w) {
  XSizeHints* raw = XAllocSizeHints();
  long supplied = 0;
  std::optional<SizeHints> result;
  if (raw && XGetWMNormalHints(dpy_, w, raw, &supplied)) {
    SizeHints h;
    h.userPosition = raw->flags & USPosition;
    h.userSize = raw->flags & USSize;
    h.programPosition = raw->flags & PPosition;
    h.programSize = raw->flags & PSize;
    // A field has a meaning only if its flag is set; the optionals carry that on, so that an unset
    // minimum is not taken for 0x0.
    if (raw->flags & PResizeInc) h.increment = {raw->width_inc, raw->height_inc};
    if (raw->flags & PBaseSize) h.base = {raw->base_width, raw->base_height};
    if (raw->flags & PMinSize) h.min = {raw->min_width, raw->min_height};
    if (raw->flags & PMaxSize) h.max = {raw->max_width, raw->max_height};
    result = h;
  }
  if (raw) XFree(raw);
  return result;
}

// Reads at most 64 atoms and turns them into names. A property that is missing or not of type ATOM
// gives an empty list, which callers cannot tell from one that is present but empty.
std::vector<std::string> XServer::AtomList(Window w, const char* property) {
  Atom type = None;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  std::vector<std::string> result;
  if (XGetWindowProperty(dpy_, w, A(property), 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      data && format == 32) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) {
      char* s = XGetAtomName(dpy_, atoms[i]);
      if (s) {
        result.emplace_back(s);
        XFree(s);
      }
    }
  }
  if (data) XFree(data);
  return result;
}

std::optional<Window> XServer::FocusWindow() {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy_, &focus, &revert);
  // PointerRoot and None are special values, not window ids, and must not reach calls that expect
  // a window.
  if (focus == PointerRoot || focus == None) return std::nullopt;
  return focus;
}

bool XServer::FocusIsIn(Window top) {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy_, &focus, &revert);
  if (focus == PointerRoot) {
    // Keys go to the window under the pointer.
    Window r, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(dpy_, root_, &r, &child, &rx, &ry, &wx, &wy, &mask);
    // The pointer query returns a child of the root, which is the frame under a window manager, so
    // the window's own top ancestor is compared as well.
    return child && (child == top || TopAncestor(top) == child);
  }
  if (focus == None) return false;
  // The focus may sit on the window, on a child of it, or on its frame.
  if (TopAncestor(focus) == TopAncestor(top)) {
    // Sharing a top ancestor does not settle it, as two windows inside one frame share it too. The
    // climb from the focus has to pass through `top` itself.
    for (Window w = focus;;) {
      if (w == top) return true;
      Window r, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, w, &r, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (parent == root_ || parent == 0) return false;
      w = parent;
    }
  }
  return false;
}

bool XServer::KeyboardHeldByAnother() {
  // The only way to know is to try: a grab that succeeds is let go at once.
  const int r = XGrabKeyboard(dpy_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (r == GrabSuccess) XUngrabKeyboard(dpy_, CurrentTime);
  // Makes sure the server has handled the release before the caller goes on, for instance to send
  // keys.
  XSync(dpy_, False);
  // Other refusals, such as a frozen keyboard, do not count as held.
  return r == AlreadyGrabbed;
}

bool XServer::CaughtUp(Window w, std::chrono::milliseconds timeout) {
  const auto protocols = AtomList(w, "WM_PROTOCOLS");
  if (std::find(protocols.begin(), protocols.end(), "_NET_WM_PING") == protocols.end()) return true;
  // The answer goes to the root window: taken on a connection of its own, so
  // that the harness's own never queues the root's events.
  Display* d = XOpenDisplay(name_.c_str());
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  // Clients send their answer to the root window under the substructure masks. Selecting for it
  // has to come before the ping goes out, or a quick answer would be missed.
  XSelectInput(d, root, SubstructureNotifyMask);
  const Atom protocolsAtom = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  // The timestamp comes back as sent: a number of our own tells this answer
  // from any other.
  static long asked = 0;
  const long token = ++asked;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = protocolsAtom;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(ping);
  e.xclient.data.l[1] = token;
  e.xclient.data.l[2] = long(w);
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  const bool answered = WaitFor(
      [&] {
        // Empties the whole queue on each poll, because the same mask also brings map, move and
        // restack events of the root's children. Anything that is not this ping's answer is
        // dropped.
        while (XPending(d)) {
          XEvent a;
          XNextEvent(d, &a);
          if (a.type == ClientMessage && a.xclient.message_type == protocolsAtom &&
              Atom(a.xclient.data.l[0]) == ping && a.xclient.data.l[1] == token && Window(a.xclient.data.l[2]) == w)
            return true;
        }
        return false;
      },
      timeout);
  XCloseDisplay(d);
  return answered;
}

// A window without a shape of its own still reports one rectangle, its default bounds, so an empty
// list does not mean "unshaped".
std::vector<Rect> XServer::ShapeRects(Window w) {
  int count = 0, ordering = 0;
  std::vector<Rect> result;
  XRectangle* rects = XShapeGetRectangles(dpy_, w, ShapeBounding, &count, &ordering);
  for (int i = 0; i < count; ++i) result.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return result;
}

Window XServer::CreatePlainWindow(const Rect& r, const char* title) {
  Window w = XCreateSimpleWindow(dpy_, root_, r.x, r.y, unsigned(r.w), unsigned(r.h), 0, 0, 0x808080);
  XSizeHints hints{};
  // Marks position and size as chosen by the user, which window managers tend to respect over
  // their own placement.
  hints.flags = USPosition | USSize;
  hints.x = r.x;
  hints.y = r.y;
  hints.width = r.w;
  hints.height = r.h;
  XSetWMNormalHints(dpy_, w, &hints);
  XStoreName(dpy_, w, title);
  XMapRaised(dpy_, w);
  // The server has the requests by now, but a window manager maps the window in its own time, so
  // it may not be visible yet on return.
  XSync(dpy_, False);
  return w;
}

void XServer::DestroyWindow(Window w) {
  XDestroyWindow(dpy_, w);
  // The server has processed the destruction on return, so a following query no longer finds the
  // window.
  XSync(dpy_, False);
}

}  // namespace e2e
