// The grab: the rectangle read through the screen reader (screencopy), the
// cursor left out.
#include "Fatal.h"
#include "Bitmap.h"
#include "LayerForm.h"
#include "Session.h"
#include "ShmMemory.h"
#include "WaylandBackend.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
  // Where no output is, the copy is black (white in the negative), as on X11.
  ScreenRead read = s->reader->read(PixelRect{rect.Left, rect.Top, w, h}, invert, invert ? 0xffffffffu : 0xff000000u);
  s->reading = false;
  // Memory readied for the veil and not taken goes, and what was begun
  // ahead of this capture is not finished for a later one.
  dropReadyShmMemory();
  if (s->readying) s->prepared = true;
  if (read.error) {
    if (read.error.kind == WaylandError::Kind::CompositorGone || read.error.kind == WaylandError::Kind::ProtocolError)
      Fail(read.error);
    // No read will be allowed again (KWin forgot us): said as at the start,
    // and the end, with nothing saved.
    if (read.error.kind == WaylandError::Kind::NotAllowed) {
      ShowErrorBox("Quillglass cannot read the screen", read.error.message);
      backend::Fatal("");  // the box has said it, on stderr too
    }
    throw EPlatformError(read.error.message);
  }
  // The read pixels are already the image's (0xffRRGGBB rows without
  // padding): it takes them over rather than copying them.
  auto* pixels = new Pixels(std::move(read.pixels));
  QImage image(
      reinterpret_cast<uchar*>(pixels->data()), w, h, qsizetype(w) * 4, QImage::Format_RGB32,
      [](void* owned) { delete static_cast<Pixels*>(owned); }, pixels);
  return std::make_unique<WaylandBitmap>(std::move(image));
}

bool PrepareAhead() {
  Session* s = session();
  if (!s || s->prepared) return false;
  const std::vector<LayerForm*> forms = LayerForm::All();
  if (std::none_of(forms.begin(), forms.end(), [](const LayerForm* f) { return f->GrabAhead() && f->OnScreen(); }))
    return false;
  // Each step once the memory asked for before it is made, on the readying
  // thread (ShmMemory.h), which wakes the loop.
  if (!shmMemoryReady()) return false;
  if (!s->readying) {
    s->readying = true;
    // The compositor's part first: it copies while the memory of the
    // veil's second buffers is made on the readying thread (made here, it
    // held up a drag begun as soon as the veil showed, a quick capture, by
    // some 25 ms at 4K). Input read meanwhile waits for the caller.
    s->reading = true;
    s->reader->prepare();
    s->reading = false;
    for (const Output* o : s->outputs->outputs())
      readyShmMemory(std::size_t(o->geometry.modeWidth) * 4 * std::size_t(o->geometry.modeHeight), 1);
    Flush();
    return true;
  }
  s->prepared = true;
  for (LayerForm* f : forms)
    if (f->GrabAhead() && f->OnScreen()) f->ReserveBuffers();
  Flush();
  return true;
}

}  // namespace qg::wayland
