/*
 * Draws fills and pictures on one native window through Xlib, using a single graphics context that
 * lives as long as the object. Put and CreatePictureWindow both send pixels through PutOn, except
 * where the server can build a pixmap directly on the shared segment. PutOn and the fills read
 * visual_, so an opacity set with SetAlpha affects later drawing only. Requests may wait in Xlib's
 * buffer until Flush.
 */
#include "Canvas.h"

#include <QColor>
#include <algorithm>
#include <cstdlib>
#include <xcb/shm.h>
#include <xcb/xcb.h>

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qtbackend {

namespace {
Display* dpy() { return x11::display(); }
// Without the clamp, a width of -1 would become 4294967295 in the cast.
unsigned Extent(int v) { return static_cast<unsigned>(std::max(0, v)); }
int RootDepth() { return DefaultDepth(dpy(), DefaultScreen(dpy())); }
}  // namespace

Canvas::Canvas(x11::XWindow window) : window_(window), visual_(x11::VisualOf(window)) {
  gc_ = XCreateGC(dpy(), window_, 0, nullptr);
}

Canvas::~Canvas() {
  if (dpy()) XFreeGC(dpy(), static_cast<GC>(gc_));
}

// The pixels on the screen stay as they are until the next Clear or exposure.
void Canvas::SetBackground(const QColor& c) { XSetWindowBackground(dpy(), window_, visual_.Pixel(c)); }

// Zero width and height reach to the window's far edges; False asks for no Expose events.
void Canvas::Clear() { XClearArea(dpy(), window_, 0, 0, 0, 0, False); }

void Canvas::Fill(const TRect& r, const QColor& c) {
  if (r.IsEmpty()) return;
  XSetForeground(dpy(), static_cast<GC>(gc_), visual_.Pixel(c));
  XFillRectangle(dpy(), window_, static_cast<GC>(gc_), r.Left, r.Top, Extent(r.Width()), Extent(r.Height()));
}

void Canvas::Put(const QImage& image, int x, int y, int w, int h) { PutOn(window_, image, x, y, w, h); }

x11::XWindow Canvas::CreatePictureWindow(const QImage& picture, const ShmSegment* shared, const TRect& rect) {
  // rect must not be empty: X rejects pixmaps and windows of zero width or height.
  const unsigned w = Extent(rect.Width()), h = Extent(rect.Height());
  Pixmap pixmap = 0;
  xcb_connection_t* c = x11::connection();
  // The address test makes sure the pixels start at the segment's first byte, the offset 0 passed
  // below; a converted or detached image lies elsewhere and is sent instead.
  if (shared && picture.constBits() == shared->Data() && visual_.depth == RootDepth() && ServerHasSharedPixmaps()) {
    // The picture's own pages, the way the grab left them: nothing to send.
    const xcb_pixmap_t id = xcb_generate_id(c);
    // The whole picture's size, not rect's: the server derives the row length from the width, so a
    // narrower pixmap would shear the rows.
    const auto pw = static_cast<uint16_t>(picture.width()), ph = static_cast<uint16_t>(picture.height());
    // Checked, so a refusal comes back here and leaves pixmap at 0 for the copy below.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_shm_create_pixmap_checked(c, id, static_cast<xcb_drawable_t>(window_), pw, ph,
                                         static_cast<uint8_t>(visual_.depth), shared->Id(), 0));
    if (error)
      std::free(error);
    else
      pixmap = id;
  }
  if (!pixmap) {
    // Only the part the window shows goes to the server.
    pixmap = XCreatePixmap(dpy(), window_, w, h, static_cast<unsigned>(visual_.depth));
    // gc_ was made for the window and fits the pixmap because both have the same depth.
    PutOn(pixmap, picture, 0, 0, static_cast<int>(w), static_cast<int>(h));
  }
  XSetWindowAttributes a{};
  a.background_pixmap = pixmap;
  a.event_mask = 0;  // input goes on to the form's window
  Window child = XCreateWindow(dpy(), window_, rect.Left, rect.Top, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixmap | CWEventMask, &a);
  XFreePixmap(dpy(), pixmap);  // the window keeps it as long as it needs it
  XLowerWindow(dpy(), child);  // beneath a track bar
  XMapWindow(dpy(), child);
  return child;
}

// The background pixmap goes too, its id having been freed at creation.
void Canvas::DestroyWindow(x11::XWindow child) { XDestroyWindow(dpy(), child); }

void Canvas::Flush() { XFlush(dpy()); }

void Canvas::PutOn(unsigned long drawable, const QImage& source, int x, int y, int w, int h) {
  QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
  if (visual_.depth == 32 && visual_.alpha < 255) {
    // The compositor blends premultiplied pixels: the picture at the
    // window's opacity.
    image = image.copy(0, 0, std::min(w, image.width()), std::min(h, image.height()));
    const uint32_t a = visual_.alpha;
    for (int py = 0; py < image.height(); ++py) {
      auto* row = reinterpret_cast<uint32_t*>(image.scanLine(py));
      for (int px = 0; px < image.width(); ++px) {
        const uint32_t p = row[px];
        // Rounds to nearest: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where plain
        // division gives 100.
        auto times = [a](uint32_t v) { return (v * a + 127) / 255; };
        row[px] = a << 24 | times(p >> 16 & 0xFF) << 16 | times(p >> 8 & 0xFF) << 8 | times(p & 0xFF);
      }
    }
  }
  w = std::min(w, image.width());
  h = std::min(h, image.height());
  if (w <= 0 || h <= 0) return;
  const bool rgb32 = (visual_.depth == 24 || visual_.depth == 32) && visual_.redMask == 0xFF0000 &&
                     visual_.greenMask == 0xFF00 && visual_.blueMask == 0xFF;
  XImage* xi = nullptr;
  if (rgb32) {
    // The QImage's own pixels go out as they are, with no copy on our side.
    xi = XCreateImage(dpy(), CopyFromParent, static_cast<unsigned>(visual_.depth), ZPixmap, 0,
                      const_cast<char*>(reinterpret_cast<const char*>(image.constBits())),
                      static_cast<unsigned>(image.width()), static_cast<unsigned>(image.height()), 32,
                      static_cast<int>(image.bytesPerLine()));
    // A server may pack depth 24 into 3 bytes a pixel, which QImage's 4-byte pixels don't match.
    if (xi && xi->bits_per_pixel == 32) {
      // Declares the order the pixels have in memory here, so Xlib swaps them for a server of the
      // other order.
      xi->byte_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
    } else if (xi) {
      // XDestroyImage frees data as well, and these bytes belong to the QImage.
      xi->data = nullptr;
      XDestroyImage(xi);
      xi = nullptr;
    }
  }
  char* owned = nullptr;
  if (!xi) {
    // Any other visual: pixel by pixel.
    xi = XCreateImage(dpy(), CopyFromParent, static_cast<unsigned>(visual_.depth), ZPixmap, 0, nullptr,
                      static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!xi) return;
    owned = static_cast<char*>(std::malloc(static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(h)));
    if (!owned) {
      XDestroyImage(xi);
      return;
    }
    xi->data = owned;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) XPutPixel(xi, px, py, visual_.Pixel(QColor(image.pixel(px, py))));
  }
  XPutImage(dpy(), drawable, static_cast<GC>(gc_), xi, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  // XPutImage has already copied the pixels out. Detaching data leaves the QImage's bytes alone;
  // owned is freed separately, and is null when they were used.
  xi->data = nullptr;
  XDestroyImage(xi);
  std::free(owned);
}

}  // namespace qtbackend
