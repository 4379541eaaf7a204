// A device-format bitmap: the grabbed pixels in a QImage (Format_RGB32, the
// layout of a 24-bit X display). Copies share the pixels until one of them
// is written to, and nothing here writes after the grab, so a picture and
// the grab it came from hold one set of pixels between them.
#pragma once
#include <QImage>
#include <memory>

#include "Backend.h"

namespace qtbackend {

class QtBitmap final : public backend::BitmapImpl {
 public:
  explicit QtBitmap(QImage image) : image_(std::move(image)) {}
  std::unique_ptr<backend::BitmapImpl> Clone() const override { return std::make_unique<QtBitmap>(image_); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

}  // namespace qtbackend
