/*
 * Maps Windows-style calls onto the form layer and the backend. Regions are heap-allocated TRegion
 * objects behind raw handles, made here, combined by value and freed by DeleteObject or
 * SetWindowRgn.
 */
#include "WinApi.h"

#include "Backend.h"
#include "Forms.h"

bool GetCursorPos(TPoint& Point) {
  Point = InputPointerPos();
  return true;
}

bool ReleaseCapture() { return backend::Active().ReleaseCapture(); }

HRGN CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  auto* r = new TRegion;
  TRect rect{Left, Top, Right, Bottom};
  if (!rect.IsEmpty()) r->Rects.push_back(rect);
  return r;
}

HRGN CreateRectRgnIndirect(const TRect& Rect) { return CreateRectRgn(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode) {
  if (!Dest || !Src1 || !Src2 || Mode != RGN_DIFF) return ERROR_REGION;
  // The copy lets Dest be Src1 or Src2.
  TRegion result = *Src1;
  result.Subtract(*Src2);
  *Dest = std::move(result);
  if (Dest->IsEmpty()) return NULLREGION;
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
  // The form gets the contents and the object itself is freed, so the caller's handle is dead
  // afterwards.
  Form.SetWindowRegion(std::move(*Region), Redraw);
  delete Region;
  return 1;
}
