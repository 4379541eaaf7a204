// The grab: the rectangle read through the screen reader (screencopy), the
// cursor left out.
#include "Bitmap.h"
#include "Session.h"
#include "WaylandBackend.h"

#include <QImage>
#include <cstring>

namespace qg::wayland {

std::unique_ptr<backend::BitmapImpl> WaylandBackend::GrabScreen(const TRect& rect, bool invert) {
  const int w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return std::make_unique<WaylandBitmap>(QImage());
  Session* s = session();
  if (!s) throw EPlatformError("there is no Wayland connection");
  // The veil's surfaces were destroyed by the requests sent before this
  // read, on this connection, and screencopy copies the next frame the
  // compositor renders after the copy request: a frame without the veil.
  RedrawForms();
  s->reading = true;
  ScreenRead read = s->reader->read(PixelRect{rect.Left, rect.Top, w, h}, invert);
  s->reading = false;
  if (read.error) {
    if (read.error.kind == WaylandError::Kind::CompositorGone || read.error.kind == WaylandError::Kind::ProtocolError)
      Fail(read.error);
    throw EPlatformError(read.error.message);
  }
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const uint32_t* from = read.pixels.argb.data() + size_t(y) * size_t(w);
    // Where no output is, the copy is black (white in the negative), as on X11.
    for (int x = 0; x < w; ++x) row[x] = from[x] ? (0xff000000u | from[x]) : (invert ? 0xffffffffu : 0xff000000u);
  }
  return std::make_unique<WaylandBitmap>(std::move(image));
}

}  // namespace qg::wayland
