#include "Grab.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "Backend.h"
#include "Bitmap.h"
#include "wm/Compositor.h"
#include "PixelFormat.h"
#include "PortalReader.h"
#include "Shm.h"
#include "X11.h"
#include "X11Backend.h"

namespace qtbackend {

namespace {

[[noreturn]] void Fail(const std::string& why) { throw EPlatformError("The screen could not be read: " + why + "."); }

[[noreturn]] void FailWith(xcb_generic_error_t* e) {
  const std::string why =
      e ? "the X server answered with error " + std::to_string(e->error_code) : "the X server did not answer";
  std::free(e);
  Fail(why);
}

bool IsRgb32(const ServerFormat& f) {
  return f.bitsPerPixel == 32 && f.lsbFirst == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) && f.redMask == 0xFF0000 &&
         f.greenMask == 0xFF00 && f.blueMask == 0xFF;
}

QImage NewImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull())
    Fail("there is not enough memory for a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
  return image;
}

void ReleaseSharedImage(void* segment) { delete static_cast<std::shared_ptr<ShmSegment>*>(segment); }

// The negative: the server copies the screen band by band, and each band is
// inverted as soon as it is in, while the server copies the next one; so the
// inversion runs beside the server's copy instead of after it. (The server's
// own inverting copy, a raster operation, takes it a slow loop of its own.)
void GetInvertedImage(xcb_connection_t* c, xcb_window_t root, const ShmSegment& shm, const TRect& r, size_t stride) {
  const int rows = BandRows(stride), height = r.Height();
  auto request = [&](int top) {
    const int n = std::min(rows, height - top);
    return xcb_shm_get_image(c, root, static_cast<int16_t>(r.Left), static_cast<int16_t>(r.Top + top),
                             static_cast<uint16_t>(r.Width()), static_cast<uint16_t>(n), ~0u,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, shm.Id(), static_cast<uint32_t>(stride * top));
  };
  auto cookie = request(0);
  xcb_flush(c);
  for (int top = 0; top < height; top += rows) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_shm_get_image_reply(c, cookie, &error);
    if (!reply) FailWith(error);
    std::free(reply);
    // The next band asked for before this one is inverted: the server
    // answers a request only once it has nothing more to do for us.
    if (top + rows < height) {
      cookie = request(top + rows);
      xcb_flush(c);
    }
    const int n = std::min(rows, height - top);
    InvertRgb32(reinterpret_cast<uint32_t*>(shm.Data() + stride * top), stride / 4 * static_cast<size_t>(n));
  }
}

// The desktop as the portal showed it, when it is the screen's source.
std::unique_ptr<qg::portal::PortalReader> gPortal;
bool gPortalDesktopUsed = false;  // by a veil: the next one reads again

void ReleasePortalPixels(void* pixels) { delete static_cast<qg::screen::Pixels*>(pixels); }

}  // namespace

std::string ReadDesktopThroughPortal() {
  if (!gPortal) {
    const TRect root = x11::RootGeometry();
    gPortal = std::make_unique<qg::portal::PortalReader>(
        qg::screen::PixelRect{root.Left, root.Top, root.Width(), root.Height()});
  }
  gPortalDesktopUsed = false;
  return gPortal->Refresh();
}

std::string PortalDesktopForVeil() {
  if (!gPortal) return {};
  if (gPortalDesktopUsed) {
    // NOTE: what the program hid for the new veil (the pin) is off the X
    // server now; the call reaches GNOME Shell through two more processes,
    // long after it has taken XWayland's unmap.
    x11::Sync();
    const std::string why = ReadDesktopThroughPortal();
    if (!why.empty()) return why;
  }
  gPortalDesktopUsed = true;
  return {};
}

void PrepareGrabBuffer() {
  if (gPortal) return;
  xcb_connection_t* c = x11::connection();
  if (!c) return;
  const TRect desktop = x11::RootGeometry();
  const auto root = static_cast<xcb_window_t>(x11::Root());
  const ServerFormat f = RootFormat(c, root);
  ShmSegment* spare = PrepareSpareSegment(f.Stride(desktop.Width()) * static_cast<size_t>(desktop.Height()));
  if (!spare || spare->ServerWarm()) return;
  ServerHasSharedPixmaps();  // asked now, not on the release
  if (f.bitsPerPixel == 32 && spare->WarmServer(root, f.depth)) {
    spare->SetServerWarm();
    return;
  }
  // The server faults in its side of the segment the first time it writes
  // there: a read of the whole screen now, answered whenever, does that
  // ahead of the grab. Requests keep their order, so the grab comes after.
  const auto cookie = xcb_shm_get_image(c, root, 0, 0, static_cast<uint16_t>(desktop.Width()),
                                        static_cast<uint16_t>(desktop.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                        spare->Id(), 0);
  xcb_discard_reply(c, cookie.sequence);
  xcb_flush(c);
  spare->SetServerWarm();
}

void ReleaseGrabBuffer() { FreeSpareSegment(); }

std::unique_ptr<backend::BitmapImpl> X11Backend::GrabScreen(const TRect& rect, bool invert) {
  if (gPortal) {
    const int w = std::max(0, rect.Width()), h = std::max(0, rect.Height());
    if (w == 0 || h == 0) return std::make_unique<QtBitmap>(QImage());
    qg::screen::ScreenRead r = gPortal->read({rect.Left, rect.Top, w, h}, invert);
    if (r.error) Fail(r.error.message);
    auto* pixels = new qg::screen::Pixels(std::move(r.pixels));
    QImage image(reinterpret_cast<uchar*>(pixels->data()), w, h, qsizetype(w) * 4, QImage::Format_RGB32,
                 ReleasePortalPixels, pixels);
    return std::make_unique<QtBitmap>(std::move(image));
  }
  // The layer has committed what the program changed: a window it hid is off
  // the screen; wait until it is off a compositing manager's picture too.
  WaitForCompositor();
  const int w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return std::make_unique<QtBitmap>(QImage());
  xcb_connection_t* c = x11::connection();
  if (!c) Fail("there is no X display");

  const auto root = static_cast<xcb_window_t>(x11::Root());
  const TRect part = rect.Intersect(x11::RootGeometry());
  const ServerFormat f = RootFormat(c, root);
  const size_t stride = f.Stride(part.Width());
  const size_t need = stride * static_cast<size_t>(part.Height());
  const int dx = part.Left - rect.Left, dy = part.Top - rect.Top;
  const auto x = static_cast<int16_t>(part.Left), y = static_cast<int16_t>(part.Top);
  const auto pw = static_cast<uint16_t>(part.Width()), ph = static_cast<uint16_t>(part.Height());
  // Beyond the screen there is nothing to read: black, as the copy sees it.
  auto outside = [&](QImage& image) {
    if (part != rect) image.fill(invert ? Qt::white : Qt::black);
  };

  // The requests go out on Qt's connection after the unmap of what the
  // program hid, so the server reads what the screen shows once it is gone.
  std::shared_ptr<ShmSegment> shm;
  if (!part.IsEmpty()) {
    shm = TakeSpareSegment(need);
    if (auto fresh = shm ? nullptr : ShmSegment::Attach(need)) shm = ShareSegment(std::move(fresh));
  }
  if (shm) {
    const bool direct = part == rect && IsRgb32(f);
    if (direct && invert) {
      GetInvertedImage(c, root, *shm, part, stride);
    } else {
      xcb_generic_error_t* error = nullptr;
      auto* reply = xcb_shm_get_image_reply(
          c, xcb_shm_get_image(c, root, x, y, pw, ph, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm->Id(), 0), &error);
      if (!reply) FailWith(error);
      std::free(reply);
    }
    if (direct) {
      // The server's pixels are the picture as they are: the segment becomes
      // its memory. The unused top byte stays as the server left it, since
      // the pixels only ever go back to the server.
      shm->Trim(need);
      QImage image(shm->Data(), w, h, static_cast<qsizetype>(stride), QImage::Format_RGB32, ReleaseSharedImage,
                   new std::shared_ptr<ShmSegment>(shm));
      return std::make_unique<QtBitmap>(std::move(image), std::move(shm));
    }
    QImage image = NewImage(w, h);
    outside(image);
    ToRgb32(shm->Data(), stride, f, part.Width(), part.Height(), image, dx, dy, invert);
    return std::make_unique<QtBitmap>(std::move(image));
  }

  QImage image = NewImage(w, h);
  outside(image);
  if (part.IsEmpty()) return std::make_unique<QtBitmap>(std::move(image));
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, pw, ph, ~0u), &error),
      &std::free);
  if (!reply) FailWith(error);
  if (static_cast<size_t>(xcb_get_image_data_length(reply.get())) < need) Fail("the X server sent too few pixels");
  ToRgb32(xcb_get_image_data(reply.get()), stride, f, part.Width(), part.Height(), image, dx, dy, invert);
  return std::make_unique<QtBitmap>(std::move(image));
}

}  // namespace qtbackend
