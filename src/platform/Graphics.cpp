/*
 * Carries bitmaps from a screen grab into a picture: FromScreen wraps the backend's pixels and
 * notes their origin, Clone keeps both, and SetBitmap stores such a clone before it calls
 * OnChange.
 */
#include "Graphics.h"

#include "Changes.h"
#include "WinConstants.h"

TBitmap::TBitmap(int32_t AWidth, int32_t AHeight, std::unique_ptr<backend::BitmapImpl> AImpl)
    : FWidth(AWidth), FHeight(AHeight), FImpl(std::move(AImpl)) {}

std::unique_ptr<TBitmap> TBitmap::FromScreen(const TRect& Rect, uint32_t Rop) {
  // The screen as the program has left it: a veil hidden just before is off.
  changes::CommitAll();
  auto impl = backend::Active().GrabScreen(Rect, Rop == SRCINVERT);
  auto bitmap = std::make_unique<TBitmap>(Rect.Width(), Rect.Height(), std::move(impl));
  bitmap->FScreenSource = Rect;
  return bitmap;
}

std::unique_ptr<TBitmap> TBitmap::Clone() const {
  auto copy = std::make_unique<TBitmap>(FWidth, FHeight, FImpl ? FImpl->Clone() : nullptr);
  copy->FScreenSource = FScreenSource;
  return copy;
}

void TPicture::Assign(std::nullptr_t) {
  FBitmap.reset();
  if (OnChange) OnChange();
}

void TPicture::SetBitmap(const TBitmap& Value) {
  // The clone is finished before the old bitmap is freed, so Value may even be this picture's own
  // bitmap.
  FBitmap = Value.Clone();
  if (OnChange) OnChange();
}
