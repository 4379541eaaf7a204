#include "MapGuard.h"

// Xlib after Qt's headers (X11.h includes none of Xlib).
#include <X11/Xlib.h>

namespace qtbackend {

std::optional<TRect> MapGuard::Shown(x11::XWindow window) {
  const bool armed = armed_;
  armed_ = false;
  if (!armed) return std::nullopt;
  Window root;
  int x, y;
  unsigned w = 0, h = 0, border, depth;
  if (!XGetGeometry(x11::display(), window, &root, &x, &y, &w, &h, &border, &depth)) return std::nullopt;
  const TPoint at = x11::RootOrigin(window);
  return TRect{at.X, at.Y, at.X + int(w), at.Y + int(h)};
}

}  // namespace qtbackend
