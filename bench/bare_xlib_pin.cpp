// The yardstick for release to picture: the least a plain Xlib client does
// to pin a piece of the screen. An input-only window over the whole screen
// takes the drag (nothing to draw, so nothing for a compositor to redraw);
// on the middle button's release it grabs the rectangle with MIT-SHM, maps
// an override-redirect window of its size and puts the picture in it,
// negated, at the first expose. With --managed the pin's window is an
// ordinary one that the window manager maps (undecorated, fixed size, placed
// where asked), as the program's own is: what a manager does to every new
// window (a map animation, say) then counts on both sides.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Whose window it is, as toolkits say, so that the bench can tell it from a
// window manager's.
// (The atom is asked for before the drag: no round trip in the timed part.)
void MarkOurs(Display* d, Window w) {
  static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  const long pid = getpid();
  XChangeProperty(d, w, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

// The atoms of the hints below, asked for before the drag: no round trip in
// the timed part.
struct ManagedAtoms {
  Atom type, normal, motif;
};

ManagedAtoms InternManagedAtoms(Display* d) {
  return {XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False),
          XInternAtom(d, "_MOTIF_WM_HINTS", False)};
}

// The hints that make a window an ordinary, undecorated one of a fixed
// size at x, y.
void AskManaged(Display* d, const ManagedAtoms& atoms, Window w, int x, int y, int width, int height) {
  XChangeProperty(d, w, atoms.type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&atoms.normal),
                  1);
  const long noDecorations[5] = {2, 0, 0, 0, 0};  // flags: decorations; none
  XChangeProperty(d, w, atoms.motif, atoms.motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(noDecorations), 5);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = x, hints.y = y;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  XSetWMNormalHints(d, w, &hints);
}

int main(int argc, char** argv) {
  const bool managed = argc > 1 && !std::strcmp(argv[1], "--managed");
  Display* d = XOpenDisplay(nullptr);
  if (!d || !XShmQueryExtension(d)) {
    std::fprintf(stderr, "bare_xlib_pin: no X display with MIT-SHM\n");
    return 1;
  }
  const int s = DefaultScreen(d);
  const Window root = RootWindow(d, s);
  const int W = DisplayWidth(d, s), H = DisplayHeight(d, s);

  // Prepared before the drag, as the program prepares its segment: the
  // whole screen's worth.
  XShmSegmentInfo info{};
  XImage* img = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, nullptr, &info, W, H);
  info.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * H, IPC_CREAT | 0600);
  info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  XShmAttach(d, &info);
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  // One grab now, so that neither side meets the segment's pages for the
  // first time during the timed one.
  XShmGetImage(d, root, img, 0, 0, AllPlanes);

  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = ButtonPressMask | ButtonReleaseMask;
  const Window input = XCreateWindow(d, root, 0, 0, W, H, 0, 0, InputOnly, CopyFromParent,
                                     CWOverrideRedirect | CWEventMask, &a);
  MarkOurs(d, input);
  const ManagedAtoms atoms = managed ? InternManagedAtoms(d) : ManagedAtoms{};
  XMapWindow(d, input);

  int px = 0, py = 0;
  Window pin = 0;
  XImage* part = nullptr;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ButtonPress) {
      px = e.xbutton.x_root, py = e.xbutton.y_root;
    } else if (e.type == ButtonRelease && !pin) {
      const int x = std::min(px, e.xbutton.x_root), y = std::min(py, e.xbutton.y_root);
      const int w = std::abs(e.xbutton.x_root - px) + 1, h = std::abs(e.xbutton.y_root - py) + 1;
      XUnmapWindow(d, input);
      // The same bytes as the prepared image, seen as a w x h one.
      part = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, info.shmaddr, &info, w, h);
      XShmGetImage(d, root, part, x, y, AllPlanes);
      XSetWindowAttributes pa{};
      pa.override_redirect = !managed;
      pa.event_mask = ExposureMask;
      pin = XCreateWindow(d, root, x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWEventMask, &pa);
      MarkOurs(d, pin);
      if (managed) AskManaged(d, atoms, pin, x, y, w, h);
      XMapWindow(d, pin);
    } else if (e.type == Expose && pin && e.xexpose.count == 0) {
      // Negated by the server on the way in, the cheapest place for it.
      XGCValues v{};
      v.function = GXcopyInverted;
      GC gc = XCreateGC(d, pin, GCFunction, &v);
      XShmPutImage(d, pin, gc, part, 0, 0, 0, 0, part->width, part->height, False);
      XFreeGC(d, gc);
      XSync(d, False);
    }
  }
}
