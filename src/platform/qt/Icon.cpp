#include "Icon.h"

#include <QImage>
#include <QPixmap>
#include <future>
#include <system_error>
#include <vector>

namespace qtbackend {

namespace {

// Built into the program from the PNGs the build draws from
// data/icons/quillglass.svg (see CMakeLists.txt). Read as PNG by name: left
// to guess, Qt would load its other image format plugins to ask them first.
std::vector<QImage> Decode() {
  std::vector<QImage> images;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    images.emplace_back(QStringLiteral(":/icons/quillglass-%1.png").arg(size), "PNG");
  return images;
}

// Plain pointer: nothing of it runs at exit.
std::future<std::vector<QImage>>* gDecoding = nullptr;

}  // namespace

void StartAppIcon() {
  if (gDecoding) return;
  try {
    gDecoding = new std::future<std::vector<QImage>>(std::async(std::launch::async, Decode));
  } catch (const std::system_error&) {
    // No thread to be had: decoded where first needed.
  }
}

// Decoded once (seven PNGs cost a few milliseconds of the start each time):
// the application and every window share it. Never freed: nothing of Qt's
// may be destroyed at exit after the application object (App.cpp).
QIcon AppIcon() {
  static const QIcon* icon = [] {
    auto* made = new QIcon;
    for (const QImage& image : gDecoding ? gDecoding->get() : Decode()) made->addPixmap(QPixmap::fromImage(image));
    return made;
  }();
  return *icon;
}

}  // namespace qtbackend
