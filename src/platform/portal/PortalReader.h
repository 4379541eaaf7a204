#pragma once
// The screen as the screenshot portal showed it, behind the screen reader
// seam: one picture of the whole desktop, read when asked (before a veil
// shows), from which every read cuts its rectangle in X11's root
// coordinates.
#include <QImage>
#include <memory>
#include <string>

#include "ScreenReader.h"

namespace qg::portal {

class PortalReader final : public screen::ScreenReader {
 public:
  // root: the rectangle that X11's root window spans.
  explicit PortalReader(screen::PixelRect root) : root_(root) {}
  // Asks the portal for the desktop now; returns why not, for the user.
  std::string Refresh();
  bool HasPicture() const { return !desktop_.isNull(); }
  screen::ScreenRead read(screen::PixelRect desktop, bool negative, std::uint32_t outside = 0) override;

 private:
  screen::PixelRect root_;
  QImage desktop_;
};

}  // namespace qg::portal
