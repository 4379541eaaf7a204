/*
 * Wraps single Xlib requests on the connection Qt already holds, and turns colours into pixel
 * values for a window's visual. The requests take the connection from display(), which is null
 * without a QX11Application; they do not test for that, so callers check first. Xlib buffers
 * requests, so those that change a window end with a flush. For drawing, VisualOf reads a window's
 * masks and Visual::Pixel packs a colour into them.
 */
#include "X11.h"

#include <QColor>
#include <QGuiApplication>
#include <algorithm>

// Xlib after Qt: its macros (None, Bool, KeyPress ...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace qtbackend::x11 {

namespace {
QNativeInterface::QX11Application* native() {
  return qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

Atom atom(const char* name) { return XInternAtom(display(), name, False); }

// Position of the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0 instead of looping
// forever.
int shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// Width of the run of ones that starts at the lowest set bit: 0xF800 moves down by 11 and counts
// 5.
int bits(unsigned long mask) {
  mask >>= shift(mask);
  int n = 0;
  while (mask & 1) mask >>= 1, ++n;
  return n;
}
}  // namespace

Display* display() { return native() ? native()->display() : nullptr; }
xcb_connection_t* connection() { return native() ? native()->connection() : nullptr; }
XWindow Root() { return DefaultRootWindow(display()); }

TRect RootGeometry() {
  Window root;
  int x, y;
  unsigned w = 0, h = 0, border, depth;
  XGetGeometry(display(), Root(), &root, &x, &y, &w, &h, &border, &depth);
  return {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

namespace {
unsigned pointerState(TPoint* at) {
  Window root, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask = 0;
  XQueryPointer(display(), Root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
  if (at) *at = {rx, ry};
  return mask;
}
}  // namespace

TPoint QueryPointer() {
  TPoint p;
  pointerState(&p);
  return p;
}

bool ButtonDown(int button) {
  // Entry 0 only fills the slot so that button numbers index directly; the range test must stay
  // ahead of the lookup.
  const unsigned masks[] = {0, Button1Mask, Button2Mask, Button3Mask};
  return button >= 1 && button <= 3 && (pointerState(nullptr) & masks[button]);
}

TPoint RootOrigin(XWindow window) {
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(display(), window, Root(), 0, 0, &x, &y, &child);
  return {x, y};
}

void MoveResize(XWindow window, const TRect& r) {
  // The protocol refuses a zero width or height with an error, hence the floor of 1.
  XMoveResizeWindow(display(), window, r.Left, r.Top, static_cast<unsigned>(std::max(1, r.Width())),
                    static_cast<unsigned>(std::max(1, r.Height())));
  XFlush(display());
}

void Configure(XWindow window, const TRect* r, bool raise) {
  XWindowChanges c{};
  // The server reads only the fields named in the mask, so a plain raise leaves position and size
  // alone.
  unsigned mask = 0;
  if (r) {
    c.x = r->Left;
    c.y = r->Top;
    c.width = std::max(1, r->Width());
    c.height = std::max(1, r->Height());
    mask |= CWX | CWY | CWWidth | CWHeight;
  }
  if (raise) {
    c.stack_mode = Above;
    mask |= CWStackMode;
  }
  if (!mask) return;
  XConfigureWindow(display(), window, mask, &c);
  XFlush(display());
}

void SetOpacity(XWindow window, uint8_t alpha) {
  // 0xFFFFFFFF is opaque; alpha × 0x01010101 maps 0..255 onto it exactly.
  long value = static_cast<long>(static_cast<unsigned long>(alpha) * 0x01010101UL);
  // Xlib takes format 32 data as an array of long, even where long has 64 bits, so value must not
  // become a uint32_t.
  XChangeProperty(display(), window, atom("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XFlush(display());
}

void PassInputThrough(XWindow window) {
  int event, error;
  if (!XShapeQueryExtension(display(), &event, &error)) return;
  // Setting zero rectangles empties the input shape; the bounding shape, and so what is seen,
  // stays.
  XShapeCombineRectangles(display(), window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(display());
}

void SetShape(XWindow window, const TRegion* region) {
  int event, error;
  if (!XShapeQueryExtension(display(), &event, &error)) return;
  for (int kind : {ShapeBounding, ShapeInput}) {
    if (!region) {
      XShapeCombineMask(display(), window, kind, 0, 0, None, ShapeSet);
      continue;
    }
    std::vector<XRectangle> xr;
    xr.reserve(region->Rects.size());
    for (const TRect& r : region->Rects) {
      if (r.IsEmpty()) continue;
      // The protocol's rectangles are 16-bit.
      auto c = [](int32_t v) { return static_cast<short>(std::clamp(v, -32768, 32767)); };
      auto u = [](int32_t v) { return static_cast<unsigned short>(std::clamp(v, 0, 65535)); };
      xr.push_back({c(r.Left), c(r.Top), u(r.Width()), u(r.Height())});
    }
    // A region with no rectangles left sets an empty shape, which hides the window and takes no
    // input, unlike nullptr.
    XShapeCombineRectangles(display(), window, kind, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet, Unsorted);
  }
  XFlush(display());
}

void UngrabPointer() {
  XUngrabPointer(display(), CurrentTime);
  XFlush(display());
}

// False keeps queued events, which belong to Qt on this shared connection.
void Sync() { XSync(display(), False); }

unsigned long Visual::Pixel(const QColor& c) const {
  auto channel = [](int v, unsigned long mask) {
    const int n = bits(mask);
    const auto u = static_cast<unsigned long>(v);
    // Fits 8 bits to the channel's width: 255 in a 5-bit channel becomes 255 >> 3 = 31.
    const unsigned long scaled = n >= 8 ? u << (n - 8) : u >> (8 - n);
    return (scaled << shift(mask)) & mask;
  };
  if (depth != 32) return channel(c.red(), redMask) | channel(c.green(), greenMask) | channel(c.blue(), blueMask);
  // Rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100.
  auto times = [this](int v) { return (v * alpha + 127) / 255; };
  // Alpha takes the bits the colours leave free: 0xFF000000 with the default masks.
  const unsigned long alphaMask = 0xFFFFFFFFUL & ~(redMask | greenMask | blueMask);
  return channel(times(c.red()), redMask) | channel(times(c.green()), greenMask) |
         channel(times(c.blue()), blueMask) | channel(alpha, alphaMask);
}

// If the query fails, the 24-bit defaults stand. Alpha is not read from the window: it stays 255
// until the caller sets it.
Visual VisualOf(XWindow window) {
  Visual v;
  XWindowAttributes a;
  if (XGetWindowAttributes(display(), window, &a) && a.visual) {
    v.depth = a.depth;
    v.redMask = a.visual->red_mask;
    v.greenMask = a.visual->green_mask;
    v.blueMask = a.visual->blue_mask;
  }
  return v;
}

}  // namespace qtbackend::x11
