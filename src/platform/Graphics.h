// Device-format bitmaps and the picture of an image control.
#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Backend.h"
#include "Types.h"

class TBitmap {
 public:
  TBitmap(int32_t AWidth, int32_t AHeight, std::unique_ptr<backend::BitmapImpl> AImpl);
  // The rectangle of the screen (right and bottom outside), copied with rop:
  // SRCCOPY as it is, SRCINVERT as its negative.
  static std::unique_ptr<TBitmap> FromScreen(const TRect& Rect, uint32_t Rop);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Where on the screen a bitmap made by FromScreen was read from; copies
  // keep it.
  const std::optional<TRect>& ScreenSource() const { return FScreenSource; }
  std::unique_ptr<TBitmap> Clone() const;
  // For the backends' drawing code.
  const backend::BitmapImpl* Impl() const { return FImpl.get(); }

 private:
  int32_t FWidth;
  int32_t FHeight;
  std::unique_ptr<backend::BitmapImpl> FImpl;
  std::optional<TRect> FScreenSource;
};

class TPicture {
 public:
  // Empties the picture.
  void Assign(std::nullptr_t);
  // Replaces the picture by a copy; the given bitmap stays the caller's.
  void SetBitmap(const TBitmap& Value);
  const TBitmap* Bitmap() const { return FBitmap.get(); }
  bool Empty() const { return !FBitmap; }

  std::function<void()> OnChange;

 private:
  std::unique_ptr<TBitmap> FBitmap;
};
