// Plain value types and constants shared by the program units and the layer.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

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
  bool operator==(const TRect&) const = default;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = uint32_t;  // modifier bits; the program never reads them
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TTrackBarOrientation { trHorizontal, trVertical };
enum class TCursor { crDefault, crCross };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrCancel = 2;

constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;

constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uintptr_t SC_MOVE = 0xF010;

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCINVERT = 0x00660046;

constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;

constexpr int RGN_DIFF = 4;
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// What the platform raises; its message goes to the error box.
class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
