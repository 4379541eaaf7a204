// A device-format bitmap: the grabbed pixels in a QImage (Format_RGB32, the
// layout of a 24-bit X display). Where the grab went through shared memory
// the QImage lies over that segment, and the bitmap keeps it, so that the
// server can show the picture from the same pages. Copies share the pixels,
// and nothing writes to them after the grab, so a picture and the grab it
// came from hold one set of pixels between them.
#pragma once
#include <QImage>
#include <memory>

#include "Backend.h"
#include "Shm.h"

namespace qtbackend {

class QtBitmap final : public backend::BitmapImpl {
 public:
  explicit QtBitmap(QImage image, std::shared_ptr<ShmSegment> shared = nullptr)
      : image_(std::move(image)), shared_(std::move(shared)) {}
  std::unique_ptr<backend::BitmapImpl> Clone() const override { return std::make_unique<QtBitmap>(image_, shared_); }
  const QImage& Image() const { return image_; }
  // The segment the pixels lie in, from its first byte on; or nullptr.
  const ShmSegment* Shared() const { return shared_.get(); }

 private:
  QImage image_;
  std::shared_ptr<ShmSegment> shared_;
};

}  // namespace qtbackend
