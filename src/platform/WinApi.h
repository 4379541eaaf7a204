// The few system calls the program makes directly: the cursor, the mouse
// capture and rectangular regions.
#pragma once
#include <vector>

#include "Types.h"

class TForm;

// Where the pointer was when the message being handled happened, in screen
// coordinates.
bool GetCursorPos(TPoint& Point);
bool ReleaseCapture();

// A region is a set of pixels made of rectangles; the caller owns it until it
// hands it to SetWindowRgn, and frees it with DeleteObject.
struct TRegion {
  std::vector<TRect> Rects;  // disjoint, none empty
};
using HRGN = TRegion*;

HRGN CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
HRGN CreateRectRgnIndirect(const TRect& Rect);
// Only RGN_DIFF: Dest := Src1 less Src2. Dest may be Src1.
int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode);
bool DeleteObject(HRGN Region);
// The form takes the region over; nullptr removes it.
int SetWindowRgn(TForm& Form, HRGN Region, bool Redraw);
