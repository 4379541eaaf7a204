#include "ShmImage.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace qg::wayland {

namespace {
std::set<ShmImage*>& Live() {
  // The set is allocated once and not destroyed, so an image freed while statics are being torn
  // down can still erase itself from it.
  static std::set<ShmImage*>* const live = new std::set<ShmImage*>;
  return *live;
}
std::vector<ShmImage*>& Spares() {
  static std::vector<ShmImage*>* const spares = new std::vector<ShmImage*>;
  return *spares;
}

// A ring's buffer, or a spare, waits to be used again; one on its own goes.
const wl_buffer_listener kBufferListener = {[](void* data, wl_buffer*) {
  auto* image = static_cast<ShmImage*>(data);
  if (!BufferRing::Released(image)) image->Discard();
}};

// Beyond this many buffers a surface waits for none: one more is drawn whole.
constexpr std::size_t kRingSize = 3;
}  // namespace

ShmImage* ShmImage::Create(wl_shm* shm, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Its pages in place, readied ahead where some of its size were
  // (ShmMemory.h): a fault per page costs far more than the painting (see
  // Pixels.h).
  ShmMemory memory = takeShmMemory(size_t(width) * 4 * size_t(height));
  if (!memory) return nullptr;
  auto* self = new ShmImage;
  // The pool stays: a spare is made into a buffer of another size.
  self->pool_ = wl_shm_create_pool(shm, memory.fd(), static_cast<int32_t>(memory.size()));
  memory.closeFd();
  self->memory_ = std::move(memory);
  Live().insert(self);
  self->Reshape(width, height);
  return self;
}

bool ShmImage::Reshape(int width, int height) {
  const size_t stride = size_t(width) * 4;
  if (held_ || width <= 0 || height <= 0 || stride * size_t(height) > memory_.size()) return false;
  if (buffer_ && image_.width() == width && image_.height() == height) return true;
  image_ = QImage();
  if (buffer_) wl_buffer_destroy(buffer_);
  buffer_ = wl_shm_pool_create_buffer(pool_, 0, width, height, static_cast<int32_t>(stride), WL_SHM_FORMAT_ARGB8888);
  wl_buffer_add_listener(buffer_, &kBufferListener, this);
  image_ = QImage(static_cast<uchar*>(memory_.data()), width, height, static_cast<qsizetype>(stride),
                  QImage::Format_ARGB32_Premultiplied);
  stale_ = QRegion(0, 0, width, height);
  origin_ = QPoint();
  return true;
}

void ShmImage::Discard() { delete this; }

void ShmImage::DiscardAll() {
  Spares().clear();
  std::set<ShmImage*> all;
  // The destructor erases from Live(), which would invalidate the iterator of a loop over that
  // set; the loop runs over a swapped-out copy.
  all.swap(Live());
  for (ShmImage* image : all) delete image;
}

void ShmImage::DropSpares() {
  std::vector<ShmImage*> spares;
  spares.swap(Spares());
  // One the compositor holds goes when it releases it.
  for (ShmImage* image : spares) {
    // With the mark gone and no ring, a held image is deleted by its release event.
    image->spare_ = false;
    if (!image->held_) image->Discard();
  }
}

ShmImage::~ShmImage() {
  if (ring_) ring_->Forget(this);
  if (spare_) std::erase(Spares(), this);
  Live().erase(this);
  image_ = QImage();
  if (buffer_) wl_buffer_destroy(buffer_);
  if (pool_) wl_shm_pool_destroy(pool_);
}

bool BufferRing::Released(ShmImage* image) {
  image->held_ = false;
  return image->ring_ || image->spare_;
}

BufferRing::~BufferRing() {
  for (ShmImage* image : buffers_) {
    image->ring_ = nullptr;
    image->spare_ = true;
    Spares().push_back(image);
  }
}

void BufferRing::Forget(ShmImage* image) {
  std::erase(buffers_, image);
  image->ring_ = nullptr;
}

ShmImage* BufferRing::Take(int width, int height, QPoint origin) {
  // Buffers of another size are of no more use.
  for (ShmImage* image : std::vector<ShmImage*>(buffers_))
    if (image->image_.width() != width || image->image_.height() != height) {
      // Forget erases from buffers_, hence the loop over a copy. A held buffer is left without a
      // ring, so its release deletes it.
      Forget(image);
      if (!image->held_) image->Discard();
    }
  ShmImage* idle = nullptr;
  for (ShmImage* image : buffers_)
    if (!image->held_) idle = image;
  if (!idle) {
    // A spare that holds as much, else a new one.
    auto& spares = Spares();
    // The test has an effect: Reshape remakes the spare's buffer when it accepts the size, and the
    // search stops at that spare.
    const auto spare = std::find_if(spares.begin(), spares.end(),
                                    [&](ShmImage* s) { return !s->held_ && s->Reshape(width, height); });
    if (spare != spares.end()) {
      idle = *spare;
      idle->spare_ = false;
      idle->stale_ = QRegion(0, 0, width, height);
      spares.erase(spare);
    } else {
      idle = ShmImage::Create(shm_, width, height);
    }
    if (!idle) return nullptr;
    // With three buffers in the ring and all held, a fourth is returned but not added; having no
    // ring, it is deleted on release.
    if (buffers_.size() < kRingSize) {
      idle->ring_ = this;
      buffers_.push_back(idle);
    }
  }
  if (idle->origin_ != origin) {
    idle->origin_ = origin;
    idle->stale_ = QRegion(0, 0, width, height);
  }
  return idle;
}

void BufferRing::Reserve() {
  if (buffers_.size() != 1 || !buffers_[0]->held_) return;
  const ShmImage* shown = buffers_[0];
  ShmImage* extra = ShmImage::Create(shm_, shown->image_.width(), shown->image_.height());
  if (!extra) return;
  std::memcpy(extra->memory_.data(), shown->memory_.data(), size_t(shown->image_.sizeInBytes()));
  extra->origin_ = shown->origin_;
  extra->stale_ = shown->stale_;
  extra->ring_ = this;
  buffers_.push_back(extra);
}

// Held buffers are marked too, so the damage is still known when they come back. With origin (100,
// 50), a change at form point (120, 60) becomes buffer point (20, 10); what falls outside the
// buffer is cut off.
void BufferRing::Damage(const QRegion& form) {
  for (ShmImage* image : buffers_)
    image->stale_ += form.translated(-image->origin_) & QRect(0, 0, image->image_.width(), image->image_.height());
}

void BufferRing::DamageAll() {
  for (ShmImage* image : buffers_) image->stale_ = QRegion(0, 0, image->image_.width(), image->image_.height());
}

}  // namespace qg::wayland
