#pragma once
// A wl_shm buffer that a QImage paints into: premultiplied ARGB, the layout
// of wl_shm's ARGB8888 on a little-endian machine. Once attached and
// committed the compositor holds it until it releases it.
#include "ShmMemory.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <vector>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace qg::wayland {

class BufferRing;

class ShmImage {
 public:
  // One on its own, which goes when the compositor releases it; nullptr when
  // the memory cannot be had.
  static ShmImage* Create(wl_shm* shm, int width, int height);
  QImage& Image() { return image_; }
  wl_buffer* Buffer() const { return buffer_; }
  // Gone at once; a buffer that was committed goes by itself when the
  // compositor releases it.
  void Discard();
  // Every buffer not yet released, as the connection closes.
  static void DiscardAll();
  // The buffers of rings that went (a hidden form's), kept for the next
  // form to draw into: their pages are in place in the compositor as in
  // this program, where a fresh buffer's first touch of each page costs
  // more than painting it. Those nobody took go once a form has been drawn.
  static void DropSpares();

  // A ring's buffer: the form's point its first pixel shows, and what of it
  // no longer shows the form (buffer pixels).
  QPoint Origin() const { return origin_; }
  QRegion& Stale() { return stale_; }

 private:
  friend class BufferRing;
  ShmImage() = default;
  ~ShmImage();
  // A new buffer over the same memory, of a size it holds; false if it does
  // not, or the compositor holds the old one.
  bool Reshape(int width, int height);
  wl_shm_pool* pool_ = nullptr;
  wl_buffer* buffer_ = nullptr;
  ShmMemory memory_;
  bool spare_ = false;
  QImage image_;
  BufferRing* ring_ = nullptr;
  bool held_ = false;  // by the compositor, until it releases it
  QPoint origin_;
  QRegion stale_;
};

// A surface's buffers, used again once the compositor lets go of them: a
// fresh 4K buffer costs its mapping and its pages, many times what painting
// the part of it that changed does.
class BufferRing {
 public:
  explicit BufferRing(wl_shm* shm) : shm_(shm) {}
  ~BufferRing();
  BufferRing(const BufferRing&) = delete;
  BufferRing& operator=(const BufferRing&) = delete;

  // A buffer of this size the compositor does not hold, for a form whose
  // point origin its first pixel shows; all stale when it is new or showed
  // the form from elsewhere. nullptr when the memory cannot be had.
  ShmImage* Take(int width, int height, QPoint origin);
  // Given to the compositor: held until it releases it.
  static void Held(ShmImage* image) { image->held_ = true; }
  // The compositor let go of it: false for a buffer of no ring.
  static bool Released(ShmImage* image);
  // The form changed there (form pixels): no buffer shows it yet.
  void Damage(const QRegion& form);
  void DamageAll();
  // The buffer is going (the connection closes).
  void Forget(ShmImage* image);
  // Beside the one buffer the compositor holds, a second made now as its
  // copy: the next frame then paints what changed into memory already in
  // place, where a fresh buffer would cost a whole-form paint and the first
  // touch of all its pages.
  void Reserve();

 private:
  wl_shm* shm_;
  std::vector<ShmImage*> buffers_;
};

}  // namespace qg::wayland
