#include "Grab.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "Backend.h"
#include "Bitmap.h"
#include "PixelFormat.h"
#include "X11.h"

namespace qtbackend {

namespace {

// A System V segment that the server has attached too.
class ShmSegment {
 public:
  static std::unique_ptr<ShmSegment> Attach(size_t size) {
    xcb_connection_t* c = x11::connection();
    const xcb_query_extension_reply_t* ext = c ? xcb_get_extension_data(c, &xcb_shm_id) : nullptr;
    if (!ext || !ext->present || size == 0) return nullptr;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return nullptr;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0));
    // Marked for removal now that both sides hold it: it goes with the last
    // detach, even if the program dies first.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
      // A server on another machine cannot reach our memory.
      std::free(error);
      shmdt(addr);
      return nullptr;
    }
    return std::unique_ptr<ShmSegment>(new ShmSegment(seg, static_cast<uint8_t*>(addr), size));
  }

  ~ShmSegment() {
    if (xcb_connection_t* c = x11::connection()) {
      xcb_shm_detach(c, seg_);
      xcb_flush(c);
    }
    shmdt(addr_);
  }
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  // Pages the kernel has not handed out yet would cost their faults during
  // the copy.
  void Touch() { std::memset(addr_, 0, size_); }
  xcb_shm_seg_t Id() const { return seg_; }
  const uint8_t* Data() const { return addr_; }
  size_t Size() const { return size_; }

 private:
  ShmSegment(xcb_shm_seg_t seg, uint8_t* addr, size_t size) : seg_(seg), addr_(addr), size_(size) {}
  xcb_shm_seg_t seg_;
  uint8_t* addr_;
  size_t size_;
};

ShmSegment* gPrepared = nullptr;  // plain pointer: no destructor runs at exit

std::unique_ptr<ShmSegment> TakePrepared(size_t need) {
  std::unique_ptr<ShmSegment> s(gPrepared);
  gPrepared = nullptr;
  if (s && s->Size() >= need) return s;
  return nullptr;
}

TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

[[noreturn]] void Fail(const std::string& why) { throw EPlatformError("The screen could not be read: " + why + "."); }

std::string XError(const xcb_generic_error_t* e) {
  return e ? "the X server answered with error " + std::to_string(e->error_code) : "the X server did not answer";
}

}  // namespace

void PrepareGrabBuffer() {
  xcb_connection_t* c = x11::connection();
  if (!c) return;
  const TRect desktop = x11::RootGeometry();
  const ServerFormat f = RootFormat(c, static_cast<uint32_t>(x11::Root()));
  const size_t need = f.Stride(desktop.Width()) * static_cast<size_t>(desktop.Height());
  if (gPrepared && gPrepared->Size() >= need) return;
  ReleaseGrabBuffer();
  if (auto s = ShmSegment::Attach(need)) {
    s->Touch();
    gPrepared = s.release();
  }
}

void ReleaseGrabBuffer() {
  delete gPrepared;
  gPrepared = nullptr;
}

}  // namespace qtbackend

namespace backend {
using namespace qtbackend;

std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, uint32_t rop) {
  const bool invert = rop == SRCINVERT;
  if (rect.Width() <= 0 || rect.Height() <= 0) {
    ReleaseGrabBuffer();
    return std::make_unique<QtBitmap>(QImage());
  }
  QImage image(rect.Width(), rect.Height(), QImage::Format_RGB32);
  if (image.isNull()) {
    ReleaseGrabBuffer();
    Fail("there is not enough memory for a picture of " + std::to_string(rect.Width()) + " x " +
         std::to_string(rect.Height()) + " pixels");
  }
  xcb_connection_t* c = x11::connection();
  if (!c) Fail("there is no X display");

  const auto root = static_cast<xcb_window_t>(x11::Root());
  const TRect part = Intersect(rect, x11::RootGeometry());
  if (part != rect) image.fill(invert ? Qt::white : Qt::black);  // nothing to read beyond the screen, as black
  if (part.IsEmpty()) {
    ReleaseGrabBuffer();
    return std::make_unique<QtBitmap>(std::move(image));
  }
  const ServerFormat f = RootFormat(c, root);
  const size_t stride = f.Stride(part.Width());
  const size_t need = stride * static_cast<size_t>(part.Height());
  const int dx = part.Left - rect.Left, dy = part.Top - rect.Top;
  const auto x = static_cast<int16_t>(part.Left), y = static_cast<int16_t>(part.Top);
  const auto w = static_cast<uint16_t>(part.Width()), h = static_cast<uint16_t>(part.Height());

  // The requests go out on Qt's connection after the veil's unmap, so the
  // server reads what the screen shows once the veil is gone.
  std::unique_ptr<ShmSegment> shm = TakePrepared(need);
  if (!shm) shm = ShmSegment::Attach(need);
  if (shm) {
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_shm_get_image_reply_t, decltype(&std::free)> reply(
        xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, root, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm->Id(), 0), &error),
        &std::free);
    if (!reply) {
      const std::string why = XError(error);
      std::free(error);
      Fail(why);
    }
    ToRgb32(shm->Data(), stride, f, part.Width(), part.Height(), image, dx, dy, invert);
  } else {
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, w, h, ~0u), &error),
        &std::free);
    if (!reply) {
      const std::string why = XError(error);
      std::free(error);
      Fail(why);
    }
    if (static_cast<size_t>(xcb_get_image_data_length(reply.get())) < need) Fail("the X server sent too few pixels");
    ToRgb32(xcb_get_image_data(reply.get()), stride, f, part.Width(), part.Height(), image, dx, dy, invert);
  }
  return std::make_unique<QtBitmap>(std::move(image));
}

}  // namespace backend
