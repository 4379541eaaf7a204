// Plain value types shared by the program units, the layer and the backends.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Left and top inside, right and bottom outside.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  // The common part; an empty rectangle where there is none.
  TRect Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
  }
  TRect Offset(TPoint d) const { return {Left + d.X, Top + d.Y, Right + d.X, Bottom + d.Y}; }
  bool operator==(const TRect&) const = default;
};

// A set of pixels: disjoint rectangles, none of them empty.
struct TRegion {
  std::vector<TRect> Rects;
  bool IsEmpty() const { return Rects.empty(); }
  bool Contains(int32_t x, int32_t y) const {
    return std::any_of(Rects.begin(), Rects.end(), [&](const TRect& r) { return r.Contains(x, y); });
  }
  // This set less the pixels of cut.
  void Subtract(const TRegion& cut);
  bool operator==(const TRegion&) const = default;
};

// Halves away from zero.
inline int32_t RoundToInt(double v) { return static_cast<int32_t>(std::lround(v)); }

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// The modifier keys and mouse buttons held when an input event happened.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
enum class TCloseAction { caNone, caHide };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TTrackBarOrientation { trHorizontal, trVertical };
enum class TCursor { crDefault, crCross };
// The system colours the forms are drawn in.
enum class TColor { clBtnFace, clHighlightText, clBtnHighlight, clBtnShadow, clWindowText };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrCancel = 2;

// What the platform raises; its message goes to the error box.
class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
