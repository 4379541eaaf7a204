#pragma once
// A wl_shm buffer that a QImage paints into: premultiplied ARGB, the layout
// of wl_shm's ARGB8888 on a little-endian machine. Once attached and
// committed it belongs to the compositor, and goes when released.
#include <QImage>

struct wl_buffer;
struct wl_shm;

namespace qg::wayland {

class ShmImage {
 public:
  // nullptr when the memory cannot be had.
  static ShmImage* Create(wl_shm* shm, int width, int height);
  QImage& Image() { return image_; }
  wl_buffer* Buffer() const { return buffer_; }
  // Gone at once; a buffer that was committed goes by itself when the
  // compositor releases it.
  void Discard();
  // Every buffer not yet released, as the connection closes.
  static void DiscardAll();

 private:
  ShmImage() = default;
  ~ShmImage();
  wl_buffer* buffer_ = nullptr;
  void* data_ = nullptr;
  size_t size_ = 0;
  QImage image_;
};

}  // namespace qg::wayland
