// The known pattern on the root window, and reading back pixels.
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

namespace e2e {

// Gives each pixel a colour that encodes its position, so a shifted or wrongly scaled copy
// differs. Red and green hold the low bytes of x and y, blue holds four higher bits of x and three
// of y. For (300, 600) that is red 44, green 88 and blue 1 << 3 | 2 = 10, or #2C580A. Colours
// repeat only beyond 4096 columns or 2048 rows.
uint32_t PatternAt(int x, int y) {
  const uint32_t r = uint32_t(x) & 0xFF, g = uint32_t(y) & 0xFF;
  const uint32_t b = ((uint32_t(x) >> 8) & 0xF) << 3 | ((uint32_t(y) >> 8) & 0x7);
  return r << 16 | g << 8 | b;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream os;
  os << "#" << std::hex << std::setw(6) << std::setfill('0') << rgb;
  return os.str();
}

void XServer::PaintPattern() {
  // The pattern pixmap is built on the first call and kept; later calls only put it back on the
  // root.
  if (!pattern_) {
    const int depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
    Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
    if (depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
      throw std::runtime_error("the screen is not 24-bit RGB");
    XImage* img = XCreateImage(dpy_, visual, 24, ZPixmap, 0, nullptr, width_, height_, 32, 0);
    // Must come from malloc, because XDestroyImage below frees the pixel data together with the
    // image.
    img->data = static_cast<char*>(malloc(size_t(img->bytes_per_line) * height_));
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) XPutPixel(img, x, y, PatternAt(x, y));
    pattern_ = XCreatePixmap(dpy_, root_, width_, height_, 24);
    GC gc = XCreateGC(dpy_, pattern_, 0, nullptr);
    XPutImage(dpy_, pattern_, gc, img, 0, 0, 0, 0, width_, height_);
    XFreeGC(dpy_, gc);
    XDestroyImage(img);
  }
  ShowOnRoot(pattern_);
}

void XServer::PaintSolid(uint32_t rgb) {
  if (solid_) XFreePixmap(dpy_, solid_);
  solid_ = XCreatePixmap(dpy_, root_, width_, height_, 24);
  GC gc = XCreateGC(dpy_, solid_, 0, nullptr);
  XSetForeground(dpy_, gc, rgb);
  XFillRectangle(dpy_, solid_, gc, 0, 0, unsigned(width_), unsigned(height_));
  XFreeGC(dpy_, gc);
  ShowOnRoot(solid_);
}

void XServer::ShowOnRoot(Pixmap pixmap) {
  XSetWindowBackgroundPixmap(dpy_, root_, pixmap);
  XClearWindow(dpy_, root_);
  if (desktopWindow_) {
    XSetWindowBackgroundPixmap(dpy_, desktopWindow_, pixmap);
    XClearWindow(dpy_, desktopWindow_);
  }
  // Compositors paint the desktop from the wallpaper properties, not from
  // the root window's background.
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    // Format 32 makes Xlib read the data as an array of long, even where long is 64 bits wide, so
    // a uint32_t here would be too short.
    unsigned long id = pixmap;
    XChangeProperty(dpy_, root_, A(name), XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&id), 1);
  }
  XSync(dpy_, False);
}

Image XServer::Grab(const Rect& r) { return GrabWindow(root_, r); }

// The rectangle is in the coordinates of the given window, which for the root are those of the
// screen. Pixels are stored row by row, and the mask drops whatever lies above the 24 colour bits.
Image XServer::GrabWindow(Window w, const Rect& r) {
  Image image;
  image.rect = r;
  XImage* x = XGetImage(dpy_, w, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
  if (!x) throw std::runtime_error("XGetImage of a window failed");
  image.px.resize(size_t(r.w) * r.h);
  for (int y = 0; y < r.h; ++y)
    for (int xx = 0; xx < r.w; ++xx) image.px[size_t(y) * r.w + xx] = uint32_t(XGetPixel(x, xx, y)) & 0xFFFFFF;
  XDestroyImage(x);
  return image;
}

}  // namespace e2e
