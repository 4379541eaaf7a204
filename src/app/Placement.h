// Where the snapshot window goes so that its picture lies over its source:
// the window's frame (the panel's bevel) is as wide as the border metric, so
// the window starts that far up and left of the grabbed rectangle.
#pragma once
#include "Types.h"

inline TPoint SnapshotClientSize(int32_t PictureWidth, int32_t PictureHeight, TPoint Border) {
  return {2 * Border.X + PictureWidth, 2 * Border.Y + PictureHeight};
}

inline TPoint SnapshotOrigin(int32_t CaptureLeft, int32_t CaptureTop, TPoint Border) {
  return {CaptureLeft - Border.X, CaptureTop - Border.Y};
}

// The veil's rubber band works in the overlay's window coordinates: a screen
// position less the overlay's corner, which is the desktop's.
inline TPoint ScreenToOverlay(TPoint Screen, int32_t OverlayLeft, int32_t OverlayTop) {
  return {Screen.X - OverlayLeft, Screen.Y - OverlayTop};
}

// The rectangle between an anchor and a moving corner, each axis by itself.
inline TRect NormalizedRect(TPoint A, TPoint B) {
  TRect r;
  if (B.X < A.X) r.Left = B.X, r.Right = A.X; else r.Left = A.X, r.Right = B.X;
  if (B.Y < A.Y) r.Top = B.Y, r.Bottom = A.Y; else r.Top = A.Y, r.Bottom = B.Y;
  return r;
}
