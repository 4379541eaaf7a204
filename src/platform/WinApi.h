// The Windows idiom the program units are written in: virtual-key codes, the
// system move command, raster operations for the grab, border metrics, the
// cursor, the mouse capture and rectangular regions. A thin facade over the
// layer; nothing below the layer sees these names.
#pragma once
#include <cstdint>

#include "WinConstants.h"
#include "Types.h"

class TForm;

constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;

constexpr int RGN_DIFF = 4;
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Where the pointer was when the message being handled happened, in screen
// coordinates.
bool GetCursorPos(TPoint& Point);
bool ReleaseCapture();

// A region handle: the caller owns the region until it hands it to
// SetWindowRgn, and frees it with DeleteObject.
using HRGN = TRegion*;

HRGN CreateRectRgn(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
HRGN CreateRectRgnIndirect(const TRect& Rect);
// Only RGN_DIFF: Dest := Src1 less Src2. Dest may be Src1.
int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode);
bool DeleteObject(HRGN Region);
// The form takes the region over; nullptr removes it.
int SetWindowRgn(TForm& Form, HRGN Region, bool Redraw);
