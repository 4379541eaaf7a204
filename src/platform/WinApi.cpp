#include "WinApi.h"

#include <algorithm>

#include "Backend.h"
#include "Forms.h"

bool GetCursorPos(TPoint& Point) {
  Point = backend::CursorPos();
  return true;
}

bool ReleaseCapture() { return backend::ReleaseCapture(); }

HRGN CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  auto* r = new TRegion;
  TRect rect{Left, Top, Right, Bottom};
  if (!rect.IsEmpty()) r->Rects.push_back(rect);
  return r;
}

HRGN CreateRectRgnIndirect(const TRect& Rect) { return CreateRectRgn(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }

namespace {
// a less b, as up to four disjoint bands.
void Subtract(const TRect& a, const TRect& b, std::vector<TRect>& out) {
  TRect i{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (i.IsEmpty()) {
    out.push_back(a);
    return;
  }
  auto add = [&](TRect r) {
    if (!r.IsEmpty()) out.push_back(r);
  };
  add({a.Left, a.Top, a.Right, i.Top});
  add({a.Left, i.Top, i.Left, i.Bottom});
  add({i.Right, i.Top, a.Right, i.Bottom});
  add({a.Left, i.Bottom, a.Right, a.Bottom});
}
}  // namespace

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode) {
  if (!Dest || !Src1 || !Src2 || Mode != RGN_DIFF) return ERROR_REGION;
  std::vector<TRect> result = Src1->Rects;
  for (const TRect& cut : Src2->Rects) {
    std::vector<TRect> next;
    for (const TRect& r : result) Subtract(r, cut, next);
    result.swap(next);
  }
  Dest->Rects = std::move(result);
  if (Dest->Rects.empty()) return NULLREGION;
  return Dest->Rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool DeleteObject(HRGN Region) {
  delete Region;
  return Region != nullptr;
}

int SetWindowRgn(TForm& Form, HRGN Region, bool Redraw) {
  if (!Region) {
    Form.SetWindowRegion(std::nullopt, Redraw);
    return 1;
  }
  Form.SetWindowRegion(std::move(Region->Rects), Redraw);
  delete Region;
  return 1;
}
