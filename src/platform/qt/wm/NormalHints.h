// What a window manager is told about a form's window: its WM_NORMAL_HINTS.
//
// Qt's xcb plugin writes WM_NORMAL_HINTS from the window's size increment
// and base size scaled to device pixels; wherever Qt scales, an unset
// increment becomes 2x2 (at 1.5 and 2) and the unset base size -2x-2, and
// window managers round a size to that grid (an odd size loses a pixel, or
// the base makes it nonsense). No QWindow setting avoids it: an empty
// increment is made 1x1 before scaling. So a form's window has hints of our
// own: the program's position and size, no increment, no base, and that
// size fixed (min = max), which tiling managers float.
//
// Qt writes its hints again whenever it likes: as it maps the window, and as
// it handles a move onto a monitor of another scale, at the old monitor's
// scale and then at the new one's on the next move report (the synthetic
// one a manager sends as it takes the window on). Putting ours back
// afterwards loses to a manager that reads Qt's first and resizes the
// window (mutter and kwin did, by a pixel). So every write of Qt's to a
// form's window is ours instead (see NormalHints.cpp): there is never a
// moment when the window has Qt's.
#pragma once
#include <functional>

#include "Types.h"
#include "X11.h"

namespace qtbackend {

// The window's hints are ours from now on, for `placed` (nullptr: not
// placed, the window manager chooses), and are written now; before the
// program resizes a mapped window, since a manager holds it to the fixed
// size.
void SetNormalHints(x11::XWindow window, const TRect* placed);

// Maps the window by calling show() (Qt writes its hints and maps within
// it), with our hints for `placed`, the place the program gave it (nullptr:
// none), in Qt's stead. A placed window also goes without Qt's
// _NET_WM_SYNC_REQUEST, which made kwin hold its first frame back.
void MapWithHints(x11::XWindow window, const TRect* placed, const std::function<void()>& show);

// The window goes: Qt's writes to it are Qt's again.
void ForgetNormalHints(x11::XWindow window);

}  // namespace qtbackend
