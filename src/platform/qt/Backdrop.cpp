#include "Backdrop.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "Compositor.h"

// Xlib after Qt: its macros would break Qt's headers.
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

}  // namespace

void Backdrop::Show(x11::XWindow veil, const TRect& bounds, const QColor& colour) {
  if (Shown() || !dpy() || bounds.IsEmpty() || CompositingManagerRuns() || !ServerBlends()) return;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy(), veil, &a)) return;
  XRenderPictFormat* format = XRenderFindVisualFormat(dpy(), a.visual);
  XRenderPictFormat* rootFormat = XRenderFindVisualFormat(dpy(), DefaultVisual(dpy(), DefaultScreen(dpy())));
  if (!format || !rootFormat) return;
  colour_ = colour;
  WaitForHiddenFrames();
  // The protocol's sizes are 16-bit.
  width_ = std::min(bounds.Width(), 32767);
  height_ = std::min(bounds.Height(), 32767);
  const Window root = DefaultRootWindow(dpy());
  const auto w = static_cast<unsigned>(width_), h = static_cast<unsigned>(height_);
  desktop_ = XCreatePixmap(dpy(), root, w, h, static_cast<unsigned>(a.depth));
  blended_ = XCreatePixmap(dpy(), root, w, h, static_cast<unsigned>(a.depth));
  desktopPicture_ = XRenderCreatePicture(dpy(), desktop_, format, 0, nullptr);
  blendedPicture_ = XRenderCreatePicture(dpy(), blended_, format, 0, nullptr);

  // The screen as shown: the root with every window on it (the veil is not
  // mapped yet). Beyond the root there is nothing: black.
  XRenderPictureAttributes shown{};
  shown.subwindow_mode = IncludeInferiors;
  const Picture screen = XRenderCreatePicture(dpy(), root, rootFormat, CPSubwindowMode, &shown);
  XRenderComposite(dpy(), PictOpSrc, screen, None, desktopPicture_, bounds.Left, bounds.Top, 0, 0, 0, 0, w, h);
  XRenderFreePicture(dpy(), screen);

  XSetWindowAttributes child{};
  child.background_pixmap = None;  // set by the blend
  child.event_mask = 0;            // input goes on to the veil
  window_ = XCreateWindow(dpy(), veil, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixmap | CWEventMask, &child);
  XLowerWindow(dpy(), window_);  // beneath the slider
  Blend();
  XMapWindow(dpy(), window_);
  XFlush(dpy());
}

void Backdrop::SetAlpha(uint8_t alpha) {
  if (alpha == alpha_) return;
  alpha_ = alpha;
  if (!Shown()) return;
  Blend();
  XFlush(dpy());
}

void Backdrop::Blend() {
  // Over: colour × alpha + desktop × (1 − alpha), the colour premultiplied.
  auto premultiplied = [&](int channel) { return static_cast<unsigned short>((channel * alpha_ * 257 + 127) / 255); };
  const XRenderColor veil{premultiplied(colour_.red()), premultiplied(colour_.green()), premultiplied(colour_.blue()),
                          static_cast<unsigned short>(alpha_ * 257)};
  const auto w = static_cast<unsigned>(width_), h = static_cast<unsigned>(height_);
  XRenderComposite(dpy(), PictOpSrc, desktopPicture_, None, blendedPicture_, 0, 0, 0, 0, 0, 0, w, h);
  XRenderFillRectangle(dpy(), PictOpOver, blendedPicture_, &veil, 0, 0, w, h);
  // NOTE: a server may copy a background pixmap when it is set; set again,
  // it shows the new blend wherever it keeps it.
  XSetWindowBackgroundPixmap(dpy(), window_, blended_);
  XClearWindow(dpy(), window_);
}

void Backdrop::Hide() {
  if (!Shown() || !dpy()) {
    window_ = 0;
    return;
  }
  XDestroyWindow(dpy(), window_);
  XRenderFreePicture(dpy(), desktopPicture_);
  XRenderFreePicture(dpy(), blendedPicture_);
  XFreePixmap(dpy(), desktop_);
  XFreePixmap(dpy(), blended_);
  window_ = desktop_ = blended_ = desktopPicture_ = blendedPicture_ = 0;
  XFlush(dpy());
}

}  // namespace qtbackend
