#pragma once
// A rectangle of pixels, as the screen readers and the placement arithmetic
// share it. Portable: no window system's headers.

namespace qg::screen {

// Half-open: [x, x + width) x [y, y + height).
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace qg::screen
