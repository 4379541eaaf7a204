// What the program asks of a window manager through EWMH client messages
// and properties (the X11 requests themselves, in physical pixels).
#pragma once
#include <vector>

#include "X11.h"

namespace qtbackend::x11 {

// _NET_WM_STATE atoms a window manager reads when the window maps.
void AddNetWmStates(XWindow window, const std::vector<const char*>& names);
// Asks the window manager to move the window with the pointer, the left
// button held since `pressedAt` (root coordinates); false where it cannot.
bool StartWindowManagerMove(XWindow window, TPoint pressedAt);

}  // namespace qtbackend::x11
