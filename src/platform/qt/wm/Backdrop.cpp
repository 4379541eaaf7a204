#include "Backdrop.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Compositor.h"

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

namespace qtbackend {

namespace {

Display* dpy() { return x11::display(); }

bool ServerBlends() {
  static const bool blends = [] {
    int event, error;
    return XRenderQueryExtension(dpy(), &event, &error) != 0;
  }();
  return blends;
}

// The root's child that holds w: a window manager's frame, or w itself.
Window TopAncestor(Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy(), w, &root, &parent, &children, &count)) return w;
    if (children) XFree(children);
    if (!parent || parent == root) return w;
    w = parent;
  }
}

bool Viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy(), w, &a) && a.map_state == IsViewable;
}

// NOTE: a window of ours just hidden can still be on the screen in a window
// manager's frame (the frame's own pixels, or the window's last ones), until
// the manager hears of the hide and takes the frame away. The desktop is
// taken once such frames are gone, or after a moment at most.
void WaitForHiddenFrames() {
  std::vector<Window> frames;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->isVisible() || !w->handle()) continue;
    const auto window = static_cast<Window>(w->winId());
    const Window frame = TopAncestor(window);
    if (frame != window && Viewable(frame)) frames.push_back(frame);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  while (!frames.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frames.erase(std::remove_if(frames.begin(), frames.end(), [](Window f) { return !Viewable(f); }), frames.end());
  }
}

// NOTE: a pixmap of the desktop's size is fresh memory to the server, and
// its first drawing there pays for every page of it (some 25 ms at 4K on
// an idle machine: most of the time from the veil's map to its blend on the
// screen). So the desktop's first copy goes into a pixmap that the server
// made, and wrote once, while the program was still starting. That work
// runs on a connection and a thread of its own, in bands of 256 KB each
// answered before the next goes: the server takes one request at a time,
// and the program's own requests go in between, not behind a whole screen.
// (Begun before Qt connects, it held Qt's start back by more than it won.)
struct Early {
  Display* own = nullptr;
  std::thread maker;
  std::atomic<bool> enough{false};  // the copy is due: no more bands
  Pixmap pixmap = 0;
  unsigned width = 0, height = 0;
  int depth = 0;
};
Early* gEarly = nullptr;  // plain pointer: nothing of it runs at exit

void MakeEarly(Early& e) {
  Display* d = e.own;
  const int screen = DefaultScreen(d);
  const std::string manager = "_NET_WM_CM_S" + std::to_string(screen);
  int event, error;
  // Where a compositing manager runs (or the server cannot blend), the
  // overlay makes no copy.
  if (!XRenderQueryExtension(d, &event, &error) || XGetSelectionOwner(d, XInternAtom(d, manager.c_str(), False)))
    return;
  const unsigned w = static_cast<unsigned>(std::min(DisplayWidth(d, screen), 32767));
  const unsigned h = static_cast<unsigned>(std::min(DisplayHeight(d, screen), 32767));
  const int depth = DefaultDepth(d, screen);
  const Pixmap pixmap = XCreatePixmap(d, RootWindow(d, screen), w, h, static_cast<unsigned>(depth));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  const unsigned band = std::max(1u, (256u << 10) / (w * 4));
  for (unsigned y = 0; y < h && !e.enough; y += band) {
    XFillRectangle(d, pixmap, gc, 0, static_cast<int>(y), w, std::min(band, h - y));
    XSync(d, False);
  }
  XFreeGC(d, gc);
  XSync(d, False);
  e.pixmap = pixmap;
  e.width = w;
  e.height = h;
  e.depth = depth;
}

// The early pixmap where it fits a copy of w x h at depth (the copy faults
// in what the bands left), with the connection it belongs to; or nothing,
// and then the early connection (and its pixmap) is gone.
std::pair<Pixmap, Display*> TakeEarly(unsigned w, unsigned h, int depth) {
  if (!gEarly) return {0, nullptr};
  Early* e = gEarly;
  gEarly = nullptr;
  e->enough = true;
  if (e->maker.joinable()) e->maker.join();
  std::pair<Pixmap, Display*> taken{0, nullptr};
  if (e->pixmap && e->width == w && e->height == h && e->depth == depth)
    taken = {e->pixmap, e->own};
  else
    XCloseDisplay(e->own);
  delete e;
  return taken;
}

// c at alpha, premultiplied, as XRender takes it.
XRenderColor Premultiplied(const QColor& c, uint8_t alpha) {
  auto channel = [&](int v) { return static_cast<unsigned short>((v * alpha * 257 + 127) / 255); };
  return {channel(c.red()), channel(c.green()), channel(c.blue()), static_cast<unsigned short>(alpha * 257)};
}

// The window's _NET_WM_WINDOW_OPACITY written again as it is, so that a
// manager that watches the window now reads it. Nothing where it is absent.
void RetellOpacity(Window w) {
  const Atom opacity = XInternAtom(dpy(), "_NET_WM_WINDOW_OPACITY", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy(), w, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_CARDINAL && format == 32 && count == 1)
    XChangeProperty(dpy(), w, opacity, XA_CARDINAL, 32, PropModeReplace, data, 1);
  if (data) XFree(data);
  XFlush(dpy());
}

}  // namespace

Backdrop::~Backdrop() { Hide(); }

void Backdrop::StartEarly(_XDisplay* own) {
  if (!own || gEarly) return;
  auto* e = new Early;
  e->own = own;
  try {
    e->maker = std::thread(MakeEarly, std::ref(*e));
  } catch (const std::system_error&) {
    XCloseDisplay(own);  // no thread to be had: the copy makes its own pixmap
    delete e;
    return;
  }
  gEarly = e;
}

void Backdrop::BeforeMap(x11::XWindow overlay, const TRect& bounds, const QColor& colour) {
  if (!dpy()) return;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy(), overlay, &a) || a.map_state != IsUnmapped) return;  // on the screen already
  Hide();  // what an earlier showing left
  overlay_ = overlay;
  // The grab that follows the veil's going must not wait out a fade.
  SkipCloseAnimation(overlay);
  colour_ = colour;
  const bool composited = NoteCornerBeforeVeil();
  composited_ = composited;
  if (composited) ReadyBeacon(colour_, alpha_);
  if (bounds.IsEmpty() || composited || !ServerBlends()) {
    TakeEarly(0, 0, 0);  // not needed
    return;
  }
  format_ = XRenderFindVisualFormat(dpy(), a.visual);
  if (!format_) {
    TakeEarly(0, 0, 0);
    return;
  }
  WaitForHiddenFrames();
  // The protocol's sizes are 16-bit.
  width_ = std::min(bounds.Width(), 32767);
  height_ = std::min(bounds.Height(), 32767);
  origin_ = {bounds.Left, bounds.Top};
  depth_ = a.depth;
  XSetWindowAttributes child{};
  // NOTE: a window without a background is not painted when it maps: the
  // screen keeps showing what lay there, the desktop, until the blend is
  // made from it. So the overlay maps at once, and the desktop is read once.
  child.background_pixmap = None;
  child.event_mask = 0;  // input goes on to the overlay
  window_ = XCreateWindow(dpy(), overlay, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &child);
  XLowerWindow(dpy(), window_);  // beneath the slider
  XMapWindow(dpy(), window_);    // shown with the overlay, which covers it whole
}

void Backdrop::AfterMap() {
  ShowBeacon();
  beacon_ = true;
  RetellOpacityOnceHeard();
  if (!Shown() || desktop_) return;
  const auto* format = static_cast<const XRenderPictFormat*>(format_);
  XRenderPictFormat* rootFormat = XRenderFindVisualFormat(dpy(), DefaultVisual(dpy(), DefaultScreen(dpy())));
  const Window root = DefaultRootWindow(dpy());
  const auto w = static_cast<unsigned>(width_), h = static_cast<unsigned>(height_);
  std::tie(desktop_, early_) = TakeEarly(w, h, depth_);
  if (!desktop_) desktop_ = XCreatePixmap(dpy(), root, w, h, static_cast<unsigned>(depth_));
  desktopPicture_ = XRenderCreatePicture(dpy(), desktop_, format, 0, nullptr);
  // The screen as shown: the root with every window on it, where the overlay
  // has drawn nothing yet. Beyond the root there is nothing: black.
  XRenderPictureAttributes shown{};
  shown.subwindow_mode = IncludeInferiors;
  const Picture screen = XRenderCreatePicture(dpy(), root, rootFormat, CPSubwindowMode, &shown);
  XRenderComposite(dpy(), PictOpSrc, screen, None, desktopPicture_, origin_.X, origin_.Y, 0, 0, 0, 0, w, h);
  XRenderFreePicture(dpy(), screen);
  // The overlay on the screen at once: its colour over what the window shows,
  // still the desktop. The blend for the background (whatever is exposed
  // later) comes after, to the same pixels.
  const Picture shownHere = XRenderCreatePicture(dpy(), window_, format, 0, nullptr);
  const XRenderColor tint = Premultiplied(colour_, alpha_);
  XRenderFillRectangle(dpy(), PictOpOver, shownHere, &tint, 0, 0, w, h);
  XRenderFreePicture(dpy(), shownHere);
  // The server goes idle once it has drawn that, and a server that puts its
  // drawing on the screen when idle shows the overlay then, not after the blend.
  x11::Sync();
  blended_ = XCreatePixmap(dpy(), root, w, h, static_cast<unsigned>(depth_));
  blendedPicture_ = XRenderCreatePicture(dpy(), blended_, format, 0, nullptr);
  Blend(false);
  XFlush(dpy());
}

// NOTE: marco takes a window for opaque from the moment it hears of its
// creation, and reads _NET_WM_WINDOW_OPACITY only when told that it
// changed: a busy marco that hears of the overlay after its opacity was set
// shows it opaque for good. The beacon was made after the overlay, so once
// the manager watches the beacon's properties it watches the overlay's:
// the opacity is told again then.
void Backdrop::RetellOpacityOnceHeard() {
  if (!QCoreApplication::instance() || !overlay_ || !composited_) return;
  if (!retell_) {
    retell_ = std::make_unique<QTimer>();
    retell_->setInterval(20);
    QObject::connect(retell_.get(), &QTimer::timeout, [this] {
      if (BeaconWatched()) {
        RetellOpacity(overlay_);
        retell_->stop();
      } else if (++retellTries_ >= 500) {
        retell_->stop();  // 10 s: a manager that watches no window's properties
      }
    });
  }
  retellTries_ = 0;
  retell_->start();
}

void Backdrop::SetAlpha(uint8_t alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  if (beacon_) BeaconFollowsVeil(colour_, alpha);
  if (!desktop_) return;
  Blend(true);
  XFlush(dpy());
}

void Backdrop::Blend(bool repaint) {
  // Over: colour × alpha + desktop × (1 − alpha).
  const XRenderColor tint = Premultiplied(colour_, alpha_);
  const auto w = static_cast<unsigned>(width_), h = static_cast<unsigned>(height_);
  XRenderComposite(dpy(), PictOpSrc, desktopPicture_, None, blendedPicture_, 0, 0, 0, 0, 0, 0, w, h);
  XRenderFillRectangle(dpy(), PictOpOver, blendedPicture_, &tint, 0, 0, w, h);
  // NOTE: a server may copy a background pixmap when it is set; set again,
  // it shows the new blend wherever it keeps it.
  XSetWindowBackgroundPixmap(dpy(), window_, blended_);
  if (repaint) XClearWindow(dpy(), window_);
}

void Backdrop::Hide() {
  // Only the veil's own going takes the beacon away: another window may hide
  // after the veil has shown (the pin, as a new capture starts).
  if (beacon_) HideBeacon();
  beacon_ = false;
  if (retell_) retell_->stop();
  if (!Shown() || !dpy()) {
    window_ = 0;
    return;
  }
  XDestroyWindow(dpy(), window_);
  XFlush(dpy());
  // NOTE: freeing two pictures of the desktop's size costs the server a few
  // milliseconds at 4K: done once the program is back in its loop, so that
  // the grab after the overlay and the window it makes go first.
  // The early connection's pixmap goes with that connection: freed here
  // as well, it could be gone first, an error on Qt's connection.
  auto release = [pictures = std::array{desktopPicture_, blendedPicture_},
                  pixmaps = std::array{early_ ? 0 : desktop_, blended_}, early = early_] {
    if (early) XCloseDisplay(early);
    if (!dpy()) return;  // gone with the connection
    for (unsigned long picture : pictures)
      if (picture) XRenderFreePicture(dpy(), picture);
    for (unsigned long pixmap : pixmaps)
      if (pixmap) XFreePixmap(dpy(), pixmap);
    XFlush(dpy());
  };
  if (QCoreApplication::instance())
    QTimer::singleShot(0, release);
  else
    release();
  window_ = desktop_ = blended_ = desktopPicture_ = blendedPicture_ = 0;
  early_ = nullptr;
}

}  // namespace qtbackend
