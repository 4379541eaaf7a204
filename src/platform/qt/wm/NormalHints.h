// What a window manager is told about a form's window when it maps, and the
// one correction afterwards.
//
// Qt's xcb plugin writes WM_NORMAL_HINTS from the window's size increment
// and base size scaled to device pixels; wherever Qt scales, an unset
// increment becomes 2x2 (at 1.5 and 2) and the unset base size -2x-2, and
// window managers round a size to that grid (an odd size loses a pixel, or
// the base makes it nonsense). No QWindow setting avoids it: an empty
// increment is made 1x1 before scaling. So the form's window maps with
// hints of our own: the program's position and size, no increment, no base.
#pragma once
#include <functional>
#include <optional>

#include "Types.h"
#include "X11.h"

namespace qtbackend {

// Writes our hints (see above) over whatever the window has.
void SetNormalHints(x11::XWindow window, const TRect* placed);

// Maps the window by calling show() (Qt writes its hints and maps within
// it), with our hints in place before a window manager can read any:
// `placed` is where the program put the window (nullptr: not placed, the
// window manager chooses).
void MapWithHints(x11::XWindow window, const TRect* placed, const std::function<void()>& show);

// Some window managers still move a mapping window (xfwm4 pushes one that
// crosses a monitor edge onto one monitor) or resize it. Whether it goes
// back is the layer's to say; the X11 part is when to ask: at the first
// showing after a map or placing, once the manager has had its say.
class MapGuard {
 public:
  // The window is being mapped, or moved or resized while mapped: the next
  // showing checks that it got there.
  void Arm() { armed_ = true; }
  // Mapped and not shown yet: a move now is the window manager's placing
  // it, which the first showing settles.
  bool Armed() const { return armed_; }
  // The window shows for the first time since it was mapped or placed:
  // where it now lies, to ask the layer about; nothing otherwise.
  std::optional<TRect> Shown(x11::XWindow window);

 private:
  bool armed_ = false;
};

}  // namespace qtbackend
