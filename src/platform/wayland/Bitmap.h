#pragma once
// A device-format bitmap of the native backend: the grabbed pixels, RGB32.
// Copies share them (nothing writes to them after the grab).
#include <QImage>
#include <memory>

#include "Backend.h"

namespace qg::wayland {

class WaylandBitmap final : public backend::BitmapImpl {
 public:
  explicit WaylandBitmap(QImage image) : image_(std::move(image)) {}
  std::unique_ptr<backend::BitmapImpl> Clone() const override { return std::make_unique<WaylandBitmap>(image_); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

}  // namespace qg::wayland
