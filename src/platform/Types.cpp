/*
 * Subtracts one pixel set from another by splitting rectangles, so the result stays disjoint.
 */
#include "Types.h"

namespace {
// a less b, as up to four disjoint bands.
void Subtract(const TRect& a, const TRect& b, std::vector<TRect>& out) {
  const TRect i = a.Intersect(b);
  if (i.IsEmpty()) {
    out.push_back(a);
    return;
  }
  auto add = [&](TRect r) {
    if (!r.IsEmpty()) out.push_back(r);
  };
  // Taking 2,3,5,6 from 0,0,10,10 leaves 0,0,10,3 then 0,3,2,6 then 5,3,10,6 then 0,6,10,10.
  add({a.Left, a.Top, a.Right, i.Top});
  add({a.Left, i.Top, i.Left, i.Bottom});
  add({i.Right, i.Top, a.Right, i.Bottom});
  add({a.Left, i.Bottom, a.Right, a.Bottom});
}
}  // namespace

void TRegion::Subtract(const TRegion& cut) {
  for (const TRect& c : cut.Rects) {
    std::vector<TRect> next;
    for (const TRect& r : Rects) ::Subtract(r, c, next);
    Rects.swap(next);
  }
}
