// Which monitor a window belongs to, when monitors may differ in scale: the
// one that holds the centre of the window's rectangle, else the nearest.
// Backends hand in the monitors' rectangles in physical pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "Types.h"

// The centre pixel of r: the midpoint of its edges less half a pixel,
// rounded down (the middle pixel, or the upper-left of the middle two). A
// rectangle grown by the same amount on every side keeps it; an empty one
// has the pixel up and left of its corner.
inline TPoint CentreOf(const TRect& r) {
  // (a >> 1) rounds down for negative sums too.
  auto mid = [](int32_t first, int32_t end) { return static_cast<int32_t>((int64_t(first) + end - 1) >> 1); };
  return {mid(r.Left, r.Right), mid(r.Top, r.Bottom)};
}

// The index in monitors of r's monitor; -1 when no monitor has a pixel.
inline int MonitorOf(const std::vector<TRect>& monitors, const TRect& r) {
  const TPoint c = CentreOf(r);
  int best = -1;
  int64_t bestDistance = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const TRect& m = monitors[i];
    if (m.IsEmpty()) continue;
    auto gap = [](int32_t v, int32_t lo, int32_t end) -> int64_t {
      return v < lo ? int64_t(lo) - v : v >= end ? int64_t(v) - end + 1 : 0;
    };
    const int64_t dx = gap(c.X, m.Left, m.Right), dy = gap(c.Y, m.Top, m.Bottom);
    const int64_t d = dx * dx + dy * dy;
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}
