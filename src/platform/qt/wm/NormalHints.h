// What a window manager is told about a form's window when it maps.
//
// Qt's xcb plugin writes WM_NORMAL_HINTS from the window's size increment
// and base size scaled to device pixels; wherever Qt scales, an unset
// increment becomes 2x2 (at 1.5 and 2) and the unset base size -2x-2, and
// window managers round a size to that grid (an odd size loses a pixel, or
// the base makes it nonsense). No QWindow setting avoids it: an empty
// increment is made 1x1 before scaling. So the form's window maps with
// hints of our own: the program's position and size, no increment, no base,
// and that size fixed (min = max), which tiling managers float.
#pragma once
#include <functional>

#include "Types.h"
#include "X11.h"

namespace qtbackend {

// Writes our hints (see above) over whatever the window has; before the
// program resizes a mapped window, since a manager holds it to the fixed size.
void SetNormalHints(x11::XWindow window, const TRect* placed);

// Maps the window by calling show() (Qt writes its hints and maps within
// it), with our hints in place before a window manager can read any:
// `placed` is where the program put the window (nullptr: not placed, the
// window manager chooses).
void MapWithHints(x11::XWindow window, const TRect* placed, const std::function<void()>& show);

}  // namespace qtbackend
