#include "ShmImage.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <set>

namespace qg::wayland {

namespace {
std::set<ShmImage*>& Live() {
  static std::set<ShmImage*>* const live = new std::set<ShmImage*>;
  return *live;
}
const wl_buffer_listener kBufferListener = {
    [](void* data, wl_buffer*) { static_cast<ShmImage*>(data)->Discard(); }};
}  // namespace

ShmImage* ShmImage::Create(wl_shm* shm, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const size_t stride = size_t(width) * 4;
  const size_t size = stride * size_t(height);
  const int fd = memfd_create("quillglass", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) < 0) {
    close(fd);
    return nullptr;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
  auto* self = new ShmImage;
  self->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride), WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  self->data_ = data;
  self->size_ = size;
  self->image_ = QImage(static_cast<uchar*>(data), width, height, static_cast<qsizetype>(stride),
                        QImage::Format_ARGB32_Premultiplied);
  wl_buffer_add_listener(self->buffer_, &kBufferListener, self);
  Live().insert(self);
  return self;
}

void ShmImage::Discard() { delete this; }

void ShmImage::DiscardAll() {
  std::set<ShmImage*> all;
  all.swap(Live());
  for (ShmImage* image : all) delete image;
}

ShmImage::~ShmImage() {
  Live().erase(this);
  image_ = QImage();
  if (buffer_) wl_buffer_destroy(buffer_);
  if (data_) munmap(data_, size_);
}

}  // namespace qg::wayland
